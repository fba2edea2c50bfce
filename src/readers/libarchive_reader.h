#pragma once

// libarchive's read handle, freed on every way out, for the adapters that
// walk archives with it (tar, 7z and RAR).

#include <archive.h>

#include <new>

namespace tavrel {

struct ReadArchive {
    archive* handle = archive_read_new();
    ReadArchive()
    {
        if (!handle)
            throw std::bad_alloc();
    }
    ~ReadArchive() { archive_read_free(handle); }
    ReadArchive(const ReadArchive&) = delete;
    ReadArchive& operator=(const ReadArchive&) = delete;
};

}  // namespace tavrel
