#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace tavrel {

// Sees the bytes the readers take from the file being scanned, so that a
// content hash rides along on the checks' own reading instead of a second
// one. Readers offer what they read where they read it; the tap keeps what
// continues its hashed prefix and ignores the rest (bytes it has already,
// or a jump ahead it will read itself at the end).
class ContentTap {
public:
    virtual ~ContentTap() = default;
    // Whether an opened descriptor with this status reads the file the tap
    // hashes (the same device and inode): a path swapped in between is not.
    virtual bool same_file(const struct stat& status) const = 0;
    // `size` bytes read from `offset`. May be called from any thread.
    virtual void offer(std::uint64_t offset, const char* data, std::size_t size) = 0;
};

}  // namespace tavrel
