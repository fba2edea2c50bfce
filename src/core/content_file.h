#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel {

class ContentTap;

// Throws when the path names a FIFO, socket or device: opening a FIFO blocks
// until a writer appears and a device may never end, so their content is never
// read. Readers whose library opens the path itself call this first.
void refuse_special_file(const std::string& path);

// A file opened for reading its bytes, closed on destruction. Refuses the same
// special files as refuse_special_file, checked on the opened descriptor so a
// path swapped in between cannot slip through. With a `tap` for this very
// file (see ContentTap::same_file), every read() is offered to it.
class ContentFile {
public:
    explicit ContentFile(const std::string& path, ContentTap* tap = nullptr);
    ~ContentFile();
    ContentFile(const ContentFile&) = delete;
    ContentFile& operator=(const ContentFile&) = delete;

    // Reads up to `size` bytes; 0 at the end. Throws with the system's message.
    std::size_t read(char* buffer, std::size_t size);
    // Fills `buffer` as far as the file allows; fewer bytes only at the end.
    std::size_t read_full(char* buffer, std::size_t size);
    int descriptor() const { return fd_; }
    // For a file read once from start to end: lets the kernel drop the
    // cached pages already read, in steps of some megabytes, so that a file
    // of gigabytes does not fill the page cache (and pay for reclaiming it).
    void release_read_pages();

private:
    int fd_ = -1;
    std::uint64_t read_bytes_ = 0;
    std::uint64_t released_bytes_ = 0;
    ContentTap* tap_ = nullptr;
};

}  // namespace tavrel
