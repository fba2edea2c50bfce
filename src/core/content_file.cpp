/*
 * Opens a path for reading, refusing FIFOs, sockets and devices, and reads it in order from the
 * descriptor. The constructor checks the path before the open and the descriptor after it. Both
 * read calls go through read(), which counts the bytes and offers them to the tap;
 * release_read_pages() works from that count.
 */
#include "core/content_file.h"

#include "core/content_tap.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tavrel {
namespace {

const char* special_kind(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return nullptr;
}

[[noreturn]] void throw_refusal(const char* kind)
{
    throw std::runtime_error(std::string("Not a regular file: ") + kind +
                             "; its content is not read.");
}

[[noreturn]] void throw_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void refuse_special_file(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a FIFO is refused like the FIFO itself.
    if (::stat(path.c_str(), &st) != 0)
        throw_errno(path);
    if (const char* kind = special_kind(st.st_mode))
        throw_refusal(kind);
}

ContentFile::ContentFile(const std::string& path, ContentTap* tap)
{
    refuse_special_file(path);
    // O_NONBLOCK keeps the open itself from waiting should a FIFO appear in
    // between; the descriptor is checked again below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        throw_errno(path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // close() may overwrite errno, so it is saved first. The descriptor is closed by hand
        // because the destructor does not run when a constructor throws.
        const int saved = errno;
        ::close(fd_);
        throw std::system_error(saved, std::generic_category(), path);
    }
    if (const char* kind = special_kind(st.st_mode)) {
        ::close(fd_);
        throw_refusal(kind);
    }
    if (tap != nullptr && tap->same_file(st))
        tap_ = tap;
}

ContentFile::~ContentFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t ContentFile::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) {
            read_bytes_ += static_cast<std::uint64_t>(got);
            if (tap_ != nullptr && got > 0) {
                // Readers seek on the descriptor themselves; where this read
                // began is where it ended less what it got.
                const off_t end = ::lseek(fd_, 0, SEEK_CUR);
                // A read of 4096 bytes that ends at offset 12288 is offered as starting at 8192. A
                // failed lseek gives -1, which is below `got`, so nothing is offered and the read
                // still succeeds.
                if (end >= got)
                    tap_->offer(static_cast<std::uint64_t>(end - got), buffer, static_cast<std::size_t>(got));
            }
            return static_cast<std::size_t>(got);
        }
        // A signal that arrives before any byte was read gives EINTR, and the read is tried again.
        if (errno != EINTR)
            throw_errno("read");
    }
}

std::size_t ContentFile::read_full(char* buffer, std::size_t size)
{
    std::size_t total = 0;
    // One read may give fewer bytes than asked for, so it goes on until the buffer is full. A
    // result below `size` therefore means the end of the file; an error throws instead.
    while (total < size) {
        const std::size_t got = read(buffer + total, size - total);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

void ContentFile::release_read_pages()
{
    constexpr std::uint64_t STEP = 32u * 1024 * 1024;
    // Pages are given up in steps of at least 32 MiB, to spare a system call after each small
    // read. With 32 MiB released and 60 read, the 28 between are left alone; at 64 the range from
    // 32 to 64 is dropped.
    if (read_bytes_ - released_bytes_ < STEP)
        return;
    // Advice only: a failure changes nothing that is read.
    (void)::posix_fadvise(fd_, static_cast<off_t>(released_bytes_),
                          static_cast<off_t>(read_bytes_ - released_bytes_), POSIX_FADV_DONTNEED);
    released_bytes_ = read_bytes_;
}

}  // namespace tavrel
