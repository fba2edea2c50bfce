#pragma once

#include "core/file_context.h"
#include "readers/compressed_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // What the member test needs, ZIP64 fields already applied.
    std::uint16_t flags = 0;   // general-purpose bits
    std::uint16_t method = 0;  // compression method number
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t local_offset = 0;
};

// More members than any real archive holds; the directory of a hostile file
// could otherwise claim millions, each costing memory before anything else.
inline constexpr std::uint64_t MAX_ZIP_MEMBERS = 1'000'000;

// What the member test found, when nothing was damaged enough to stop it.
struct ZipMemberTest {
    // The first member in directory order whose local header or data is
    // damaged, if any.
    std::optional<std::uint64_t> first_damaged;
    // Members whose compression method no library here decodes (Implode,
    // Shrink, Reduce, Deflate64, PPMd ...): neither passed nor failed.
    std::vector<std::uint64_t> untested;
};

// The usual name of a ZIP compression method ("Implode", "method 77").
std::string zip_method_name(std::uint16_t method);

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

// A ZIP archive opened read-only. The central directory is read here, by
// this program, the way Info-ZIP reads it: disk numbers are not held against
// an archive, and every record counts whatever its method. libzip serves
// only the reading of single parts (find, read_entry, open_entry) and is
// opened on their first use, from the module libtavrel-zip.so, which the
// first such use or the first failure loads. Failures throw with libzip's
// own wording.
class ZipArchive {
public:
    explicit ZipArchive(const std::string& path, std::uint64_t max_members = MAX_ZIP_MEMBERS);
    ~ZipArchive();
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    std::uint64_t entry_count() const;
    // The central directory's entries in directory order.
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

    // Tests every member in directory order, chunk by chunk. First, before
    // any data is decompressed, every local header is read and the members'
    // byte ranges are compared: members that share bytes with each other or
    // with the central directory (the overlapped-member bomb, whose few
    // kilobytes claim terabytes) throw saying so. Then each member's data is
    // decompressed and its size and CRC compared with the directory's.
    // Damaged means a local header that is missing, outside the file,
    // without its signature or storing another method, name, general-purpose
    // flags, CRC or size than the directory, or data that fails to
    // decompress, runs past the file, ends before its compressed size or
    // yields another size or CRC. Encrypted members throw "No password
    // provided"; output beyond `budget` throws the budget's message, and an
    // end record whose comment runs past the file's end libzip's "Zip
    // archive inconsistent".
    // `progress(done, total)` counts members.
    ZipMemberTest test_members(const ExpansionBudget& budget = {},
                               const std::function<void(std::uint64_t, std::uint64_t)>& progress = {}) const;
    // The first damaged member of test_members; an undecodable method
    // throws libzip's "Compression method not supported".
    std::optional<std::uint64_t> first_damaged_member() const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// The file's archive, read once for the metadata block, the integrity check
// and the preview.
const ZipArchive& zip_archive(FileContext& file);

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
