#pragma once

// What every fuzz target shares: the input as bytes, the input as a file for
// readers that only take a path, and the line between a parser's normal
// answer to hostile bytes (an error it throws) and a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace tavrel::fuzz {

inline std::string_view as_bytes(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The input in an anonymous memory file, reachable by a path. Readers open
// the path themselves, so each run costs no disk and leaves nothing behind.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        if (fd_ < 0)
            std::abort();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0)
                std::abort();
            done += static_cast<std::size_t>(wrote);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// Runs `step`; a std::runtime_error (system errors included) is how the
// readers refuse a bad file, so it ends the step quietly and the result is
// false. Anything else escapes and libFuzzer reports it: an out_of_range, a
// length_error or a bad_alloc is a bug, not an answer.
template <typename Step>
bool refused(Step&& step)
{
    try {
        step();
        return false;
    } catch (const std::runtime_error&) {
        return true;
    }
}

// A property the code promises that did not hold: a finding like a crash.
[[noreturn]] inline void broken(const char* what)
{
    std::fprintf(stderr, "fuzz: property broken: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what)
{
    if (!holds)
        broken(what);
}

// Piece sizes for feeding a chunked reader, taken from the input's first
// byte so that the fuzzer explores the boundaries too: 1 to 64 bytes.
inline std::size_t piece_size(std::string_view bytes)
{
    return bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) % 64 + 1;
}

}  // namespace tavrel::fuzz
