#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// One member of a ZIP archive as its central directory records it.
struct ZipEntry {
    std::uint64_t index = 0;
    std::string raw_name;    // the name's bytes exactly as the directory stores them
    bool utf8_flag = false;  // general-purpose bit 11, the language-encoding flag
    // The Info-ZIP Unicode Path extra field (0x7075), kept only when its
    // CRC-32 matches raw_name and its text is well-formed UTF-8.
    std::optional<std::string> unicode_path;
    std::uint64_t uncompressed_size = 0;
};

// How a stored name becomes text.
enum class NameRule {
    // UTF-8 when the language-encoding flag is set, otherwise code page 437.
    language_flag,
    // A matching Info-ZIP Unicode Path field first, otherwise as language_flag.
    unicode_path_first,
};

// The entry's name as valid UTF-8 text. Flagged names are decoded leniently,
// so bytes that are not UTF-8 despite the flag are dropped.
std::string decoded_name(const ZipEntry& entry, NameRule rule);

// Code page 437 bytes as UTF-8: 0x00 to 0x7F are ASCII, the upper half the
// accented letters, box drawing, Greek and symbols of the IBM PC set.
std::string decode_cp437(std::string_view bytes);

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
    // The central directory's entries in directory order. Read from the
    // directory on first use, bounded by the directory's own size.
    const std::vector<ZipEntry>& entries() const;
    const ZipEntry& entry(std::uint64_t index) const;
    // The archive comment's stored bytes; empty when there is none.
    std::string comment_bytes() const;
    // Index of the member libzip knows under exactly `name`: its stored name,
    // or its Unicode Path field where that field's CRC matches.
    std::optional<std::uint64_t> find(std::string_view name) const;
    // The member's whole content, checked against its CRC. Throws when it
    // would exceed `max_bytes`, so a hostile size cannot exhaust memory.
    std::string read_entry(std::uint64_t index, std::uint64_t max_bytes) const;
    // The member's content chunk by chunk, for parts read as a stream.
    std::unique_ptr<ZipEntryStream> open_entry(std::uint64_t index) const;

    // Reads every member to its end in directory order, chunk by chunk, and
    // returns the index of the first that is damaged, or none. Damaged means
    // a local header that is missing, outside the file, without its signature
    // or storing another name than the directory, or data that fails (CRC
    // mismatch, invalid compressed data, inconsistent local header). Members
    // that cannot be read at all (encrypted, unsupported method, archive cut
    // short) throw with libzip's message instead.
    std::optional<std::uint64_t> first_damaged_member() const;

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
