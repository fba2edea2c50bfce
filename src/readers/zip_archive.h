#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// One member of a ZIP archive as its central directory records it.
struct ZipEntry {
    std::uint64_t index = 0;
    std::string raw_name;         // the stored bytes, not decoded
    bool utf8_flag = false;       // general-purpose bit 11
    std::uint64_t uncompressed_size = 0;
};

class ZipEntryStream;

// A ZIP archive opened read-only; the libzip adapter. Every failure throws
// with libzip's own message.
class ZipArchive {
public:
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    std::uint64_t entry_count() const;
    ZipEntry entry(std::uint64_t index) const;
    // The archive comment's stored bytes; empty when there is none.
    std::string comment_bytes() const;
    // Index of the member stored under exactly `name`.
    std::optional<std::uint64_t> find(std::string_view name) const;
    // The member's whole content, checked against its CRC. Throws when it
    // would exceed `max_bytes`, so a hostile size cannot exhaust memory.
    std::string read_entry(std::uint64_t index, std::uint64_t max_bytes) const;
    // The member's content chunk by chunk, for parts read as a stream.
    std::unique_ptr<ZipEntryStream> open_entry(std::uint64_t index) const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// A member being read; reading to its end verifies its CRC.
class ZipEntryStream {
public:
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;
    // Reads up to `size` bytes; 0 at the end. Throws on damaged data.
    std::size_t read(char* buffer, std::size_t size);

private:
    friend class ZipArchive;
    struct Handle;
    explicit ZipEntryStream(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace tavrel
