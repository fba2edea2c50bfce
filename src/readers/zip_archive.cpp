#include "readers/zip_archive.h"

#include "core/content_file.h"
#include "core/utf8.h"
#include "readers/library_module.h"
#include "readers/modules/zip_module.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tavrel {
namespace {

// Code points of bytes 0x80 to 0xFF in code page 437.
constexpr std::array<char32_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

std::uint32_t crc32_of(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Loaded by the first archive whose parts are read or that fails.
const ZipModule& zip_module()
{
    return module_table<ZipModule>(ZIP_MODULE_FILE, ZIP_MODULE_ENTRY);
}

std::string libzip_message(LibzipError error) { return zip_module().error_text(error); }

// Up to `size` bytes at `offset`, fewer only where the file ends; nothing
// when the read fails.
std::optional<std::string> read_upto(int fd, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Exactly `size` bytes at `offset`, or nothing when the file is shorter or
// the read fails: callers treat that as a directory they cannot use.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::size_t size)
{
    auto bytes = read_upto(fd, offset, size);
    if (!bytes || bytes->size() != size)
        return std::nullopt;
    return bytes;
}

// Reads forward through the directory in windows, so a directory of many
// records costs a few reads rather than two per record.
class ForwardReader {
public:
    ForwardReader(int fd, std::uint64_t offset) : fd_(fd), next_(offset) {}

    // The next `size` bytes, valid until the next call; nothing when the
    // file ends first or the read fails.
    std::optional<std::string_view> take(std::size_t size)
    {
        if (window_.size() - used_ < size) {
            window_.erase(0, used_);
            used_ = 0;
            const auto more = read_upto(fd_, next_, std::max(size - window_.size(), WINDOW));
            if (!more)
                return std::nullopt;
            next_ += more->size();
            window_ += *more;
            if (window_.size() < size)
                return std::nullopt;
        }
        const std::string_view bytes = std::string_view(window_).substr(used_, size);
        used_ += size;
        return bytes;
    }

private:
    static constexpr std::size_t WINDOW = 64 * 1024;
    int fd_;
    std::uint64_t next_;  // file offset just past the window
    std::string window_;
    std::size_t used_ = 0;
};

// Calls `visit(id, data)` for each well-formed extra field in order, until
// it returns true; a field whose size runs past the end ends the walk.
template <typename Visit>
void walk_extra_fields(std::string_view extra, Visit visit)
{
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const auto id = little_endian(extra, at, 2);
        const auto size = static_cast<std::size_t>(little_endian(extra, at + 2, 2));
        at += 4;
        if (size > extra.size() - at)
            return;
        if (visit(id, extra.substr(at, size)))
            return;
        at += size;
    }
}

// The data of the first extra field with `id`, if any.
std::optional<std::string_view> extra_field(std::string_view extra, std::uint64_t id)
{
    std::optional<std::string_view> found;
    walk_extra_fields(extra, [&](std::uint64_t field_id, std::string_view data) {
        if (field_id == id)
            found = data;
        return found.has_value();
    });
    return found;
}

std::optional<std::string> matching_unicode_field(std::string_view extra, std::string_view name)
{
    std::optional<std::string> found;
    walk_extra_fields(extra, [&](std::uint64_t id, std::string_view data) {
        if (id == 0x7075 && data.size() >= 5 && data[0] == 1 && little_endian(data, 1, 4) == crc32_of(name))
            found = std::string(data.substr(5));
        return found.has_value();
    });
    return found;
}


constexpr std::uint64_t SATURATED_32 = 0xFFFFFFFF;
constexpr std::size_t CENTRAL_HEADER = 46;
constexpr std::size_t LOCAL_HEADER = 30;
constexpr std::size_t END_RECORD = 22;
constexpr int MAX_END_RECORDS = 16;
constexpr std::size_t CHUNK = 64 * 1024;

// A central record's sizes and local header offset. A saturated 32-bit
// field means the value sits in the ZIP64 extended information field
// (0x0001), which holds only the saturated values, in the order uncompressed
// size, compressed size, offset. Without that slot the 32-bit value stands.
void apply_zip64(ZipEntry& entry, std::string_view extra)
{
    const auto zip64 = extra_field(extra, 0x0001);
    std::size_t slot = 0;
    const auto take = [&](std::uint64_t& value) {
        if (value != SATURATED_32)
            return;
        if (zip64 && zip64->size() >= slot + 8)
            value = little_endian(*zip64, slot, 8);
        slot += 8;
    };
    take(entry.uncompressed_size);
    take(entry.compressed_size);
    take(entry.local_offset);
}

struct Directory {
    std::vector<ZipEntry> entries;
    std::string comment;
    std::uint64_t start = 0;  // where the central directory begins
    // The end record claims a longer comment than the file still holds.
    bool comment_cut = false;
};

// The `count` records from `offset`, all inside the `size` bytes the end
// record gives the directory, or nothing as soon as one does not parse.
std::optional<std::vector<ZipEntry>> read_directory(int fd, std::uint64_t offset, std::uint64_t size,
                                                    std::uint64_t count)
{
    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 16)));
    ForwardReader reader(fd, offset);
    std::uint64_t used = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto header = reader.take(CENTRAL_HEADER);
        if (!header || !header->starts_with("PK\x01\x02"))
            return std::nullopt;
        ZipEntry entry;
        entry.index = i;
        entry.flags = static_cast<std::uint16_t>(little_endian(*header, 8, 2));
        entry.utf8_flag = (entry.flags & 0x0800) != 0;
        entry.method = static_cast<std::uint16_t>(little_endian(*header, 10, 2));
        entry.crc = static_cast<std::uint32_t>(little_endian(*header, 16, 4));
        entry.compressed_size = little_endian(*header, 20, 4);
        entry.uncompressed_size = little_endian(*header, 24, 4);
        entry.local_offset = little_endian(*header, 42, 4);
        const auto name_length = static_cast<std::size_t>(little_endian(*header, 28, 2));
        const auto extra_length = static_cast<std::size_t>(little_endian(*header, 30, 2));
        const auto comment_length = static_cast<std::size_t>(little_endian(*header, 32, 2));
        const std::size_t variable_length = name_length + extra_length + comment_length;
        used += CENTRAL_HEADER + variable_length;
        if (used > size)
            return std::nullopt;
        const auto variable = reader.take(variable_length);
        if (!variable)
            return std::nullopt;
        entry.raw_name = std::string(variable->substr(0, name_length));
        const std::string_view extra = variable->substr(name_length, extra_length);
        if (const auto field = matching_unicode_field(extra, entry.raw_name)) {
            try {
                entry.unicode_path = decode_utf8(*field, Utf8Mode::strict);
            } catch (const std::runtime_error&) {
                // not UTF-8 after all: the stored name stands
            }
        }
        apply_zip64(entry, extra);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The end record is searched from the back; the candidate taken is the
// first whose directory parses, record by record, inside the bounds the
// record gives it. Disk numbers are ignored, as Info-ZIP ignores them: some
// writers set them oddly on single-file archives.
Directory read_central_directory(int fd, std::uint64_t file_size, std::uint64_t max_members)
{
    const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, END_RECORD + 0xFFFF);
    const std::uint64_t tail_start = file_size - tail_size;
    const auto tail = read_at(fd, tail_start, static_cast<std::size_t>(tail_size));
    if (!tail)
        throw std::runtime_error(libzip_message(LibzipError::read));

    bool found_end = false;
    int attempts = 0;
    for (std::size_t at = tail->size() >= END_RECORD ? tail->size() - END_RECORD + 1 : 0; at-- > 0;) {
        if (tail->compare(at, 4, "PK\x05\x06") != 0)
            continue;
        found_end = true;
        // A crafted tail full of end records must not cost a directory read
        // each; a real archive is found at its last end record or the next.
        if (++attempts > MAX_END_RECORDS)
            break;
        std::uint64_t count = little_endian(*tail, at + 10, 2);
        std::uint64_t size = little_endian(*tail, at + 12, 4);
        std::uint64_t offset = little_endian(*tail, at + 16, 4);
        std::uint64_t directory_end = tail_start + at;
        if (directory_end >= 20) {
            const auto locator = read_at(fd, directory_end - 20, 20);
            if (locator && locator->compare(0, 4, "PK\x06\x07") == 0) {
                const std::uint64_t zip64_at = little_endian(*locator, 8, 8);
                const auto zip64 = read_at(fd, zip64_at, 56);
                if (!zip64 || zip64->compare(0, 4, "PK\x06\x06") != 0)
                    continue;
                count = little_endian(*zip64, 32, 8);
                size = little_endian(*zip64, 40, 8);
                offset = little_endian(*zip64, 48, 8);
                directory_end = zip64_at;
            }
        }
        if (offset > directory_end || size > directory_end - offset || count > size / CENTRAL_HEADER)
            continue;
        if (count > max_members)
            throw std::runtime_error("ZIP archive lists more than " + std::to_string(max_members) + " members");
        auto entries = read_directory(fd, offset, size, count);
        if (!entries)
            continue;
        Directory directory;
        directory.entries = std::move(*entries);
        directory.start = offset;
        const std::size_t comment_at = at + END_RECORD;
        const auto comment_length = static_cast<std::size_t>(little_endian(*tail, at + 20, 2));
        directory.comment = tail->substr(comment_at, std::min(comment_length, tail->size() - comment_at));
        directory.comment_cut = comment_length > tail->size() - comment_at;
        return directory;
    }
    throw std::runtime_error(libzip_message(found_end ? LibzipError::inconsistent : LibzipError::not_zip));
}

}  // namespace

std::string decode_cp437(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        append_utf8(out, byte < 0x80 ? char32_t(byte) : CP437_HIGH[byte - 0x80]);
    }
    return out;
}

std::string decoded_name(const ZipEntry& entry, NameRule rule)
{
    if (rule == NameRule::unicode_path_first && entry.unicode_path)
        return *entry.unicode_path;
    return entry.utf8_flag ? decode_utf8(entry.raw_name, Utf8Mode::lenient)
                           : decode_cp437(entry.raw_name);
}

std::string zip_method_name(std::uint16_t method)
{
    switch (method) {
    case 0: return "Stored";
    case 1: return "Shrink";
    case 2: case 3: case 4: case 5: return "Reduce";
    case 6: return "Implode";
    case 8: return "Deflate";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Implode";
    case 12: return "BZIP2";
    case 14: return "LZMA";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    default: return "method " + std::to_string(method);
    }
}

namespace {

struct DiscardArchive {
    void operator()(LibzipArchive* archive) const { zip_module().discard(archive); }
};
struct CloseMember {
    void operator()(LibzipMember* member) const { zip_module().close_member(member); }
};

}  // namespace

struct ZipArchive::Handle {
    std::unique_ptr<ContentFile> file;
    std::uint64_t file_size = 0;
    Directory directory;
    // libzip, opened when a part is first read.
    std::unique_ptr<LibzipArchive, DiscardArchive> archive;

    LibzipArchive* libzip()
    {
        if (archive)
            return archive.get();
        const ZipModule& module = zip_module();
        const int fd = ::dup(file->descriptor());
        if (fd < 0)
            throw std::runtime_error("cannot duplicate file descriptor");
        archive.reset(module.open_descriptor(fd));
        // Indexes are shared between the two readings; they must agree.
        if (module.entry_count(archive.get()) != directory.entries.size())
            throw std::runtime_error(module.error_text(LibzipError::inconsistent));
        return archive.get();
    }
};

struct ZipEntryStream::Handle {
    std::unique_ptr<LibzipMember, CloseMember> member;
};

ZipArchive::ZipArchive(const std::string& path, std::uint64_t max_members) : handle_(std::make_unique<Handle>())
{
    // Open through our own descriptor so a FIFO or device is refused first.
    handle_->file = std::make_unique<ContentFile>(path);
    struct stat status {};
    if (::fstat(handle_->file->descriptor(), &status) != 0)
        throw std::runtime_error(libzip_message(LibzipError::read));
    if (S_ISDIR(status.st_mode))
        throw std::system_error(EISDIR, std::generic_category(), path);
    handle_->file_size = static_cast<std::uint64_t>(status.st_size);
    handle_->directory = read_central_directory(handle_->file->descriptor(), handle_->file_size, max_members);
}

ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;

std::uint64_t ZipArchive::entry_count() const { return handle_->directory.entries.size(); }

const std::vector<ZipEntry>& ZipArchive::entries() const { return handle_->directory.entries; }

const ZipEntry& ZipArchive::entry(std::uint64_t index) const
{
    const auto& all = entries();
    if (index >= all.size())
        throw std::runtime_error(libzip_message(LibzipError::invalid_argument));
    return all[static_cast<std::size_t>(index)];
}

std::string ZipArchive::comment_bytes() const { return handle_->directory.comment; }

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const
{
    const std::int64_t index = zip_module().locate(handle_->libzip(), std::string(name));
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

std::string ZipArchive::read_entry(std::uint64_t index, std::uint64_t max_bytes) const
{
    const auto stream = open_entry(index);
    std::string content;
    char buffer[64 * 1024];
    while (const std::size_t got = stream->read(buffer, sizeof buffer)) {
        if (content.size() + got > max_bytes)
            throw std::runtime_error("archive member is larger than " + std::to_string(max_bytes) + " bytes");
        content.append(buffer, got);
    }
    return content;
}

std::unique_ptr<ZipEntryStream> ZipArchive::open_entry(std::uint64_t index) const
{
    LibzipArchive* archive = handle_->libzip();
    auto handle = std::make_unique<ZipEntryStream::Handle>();
    handle->member.reset(zip_module().open_member(archive, index));
    return std::unique_ptr<ZipEntryStream>(new ZipEntryStream(std::move(handle)));
}

const ZipArchive& zip_archive(FileContext& file)
{
    return file.shared<ZipArchive>([&] { return ZipArchive(file.path()); });
}

namespace {

// The general-purpose bits a local header must repeat from the directory.
// Writers differ, harmlessly, in the others: streaming writers set bit 3
// (sizes in a data descriptor) in the local header alone, the deflate
// level in bits 1 and 2 and bit 15 carry nothing a reader needs, and the
// UTF-8 flag changes nothing for a name that is plain ASCII.
std::uint16_t repeated_flags(const ZipEntry& entry)
{
    std::uint16_t mask = 0xFFFF & ~0x0008;
    if (entry.method == 8)
        mask &= ~0x8006;
    else if (entry.method <= 6)
        mask &= ~0x8000;
    const bool ascii = std::all_of(entry.raw_name.begin(), entry.raw_name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        mask &= ~0x0800;
    // A member the directory calls encrypted is reported as such, whatever
    // its local header says.
    if (entry.flags & 0x0001)
        mask &= ~0x0001;
    return static_cast<std::uint16_t>(mask);
}

// Where a member's data stands, from its local header; nothing when the
// header is missing, outside the file, without its signature or repeating
// another method, name, flags, CRC or sizes than the directory. The CRC and
// sizes may be zero when a data descriptor follows the data (flag bit 3),
// and a saturated size field defers to the ZIP64 extra field; both are then
// left to the data check.
std::optional<std::uint64_t> local_data_start(int fd, std::uint64_t file_size, const ZipEntry& entry)
{
    const std::string_view name = entry.raw_name;
    const std::uint64_t offset = entry.local_offset;
    const std::size_t size = LOCAL_HEADER + name.size();
    if (offset > file_size || file_size - offset < size)
        return std::nullopt;
    const auto bytes = read_upto(fd, offset, size);
    if (!bytes)
        throw std::runtime_error(libzip_message(LibzipError::read));
    // The method too: a directory record whose method was damaged would
    // otherwise turn a damaged member into one merely left untested.
    if (bytes->size() != size || !bytes->starts_with("PK\x03\x04") || little_endian(*bytes, 8, 2) != entry.method ||
        little_endian(*bytes, 26, 2) != name.size() || std::string_view(*bytes).substr(LOCAL_HEADER) != name)
        return std::nullopt;
    const auto local_flags = static_cast<std::uint16_t>(little_endian(*bytes, 6, 2));
    if ((local_flags ^ entry.flags) & repeated_flags(entry))
        return std::nullopt;
    const std::uint64_t start = offset + size + little_endian(*bytes, 28, 2);
    const bool descriptor_follows = local_flags & 0x8;
    if (descriptor_follows)
        return start;
    const auto agrees = [&](std::size_t at, std::uint64_t expected) {
        const std::uint64_t local = little_endian(*bytes, at, 4);
        return local == SATURATED_32 || local == expected;
    };
    if (little_endian(*bytes, 14, 4) != entry.crc || !agrees(18, entry.compressed_size) ||
        !agrees(22, entry.uncompressed_size))
        return std::nullopt;
    return start;
}

std::optional<Codec> codec_of_method(std::uint16_t method)
{
    switch (method) {
    case 0: return Codec::stored;
    case 8: return Codec::deflate;
    case 12: return Codec::bzip2;
    case 14: return Codec::zip_lzma;
    case 93: return Codec::zstd;
    case 95: return Codec::xz;
    default: return std::nullopt;
    }
}

struct Span {
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t index;
};

// Throws when two members' bytes overlap, or a member's reach into the
// central directory: no writer makes either, and it is how a few kilobytes
// claim terabytes of output.
void refuse_overlaps(std::vector<Span> spans, std::uint64_t directory_start, const std::vector<ZipEntry>& entries)
{
    const auto name = [&](std::uint64_t index) {
        return decoded_name(entries[static_cast<std::size_t>(index)], NameRule::language_flag);
    };
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.index < b.index;
    });
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (i + 1 < spans.size() && spans[i + 1].begin < spans[i].end) {
            const auto [first, second] = std::minmax(spans[i].index, spans[i + 1].index);
            throw std::runtime_error("Overlapping ZIP members: " + name(first) + " and " + name(second) +
                                     " share bytes (an overlapped-member ZIP bomb)");
        }
        if (spans[i].end > directory_start)
            throw std::runtime_error("Overlapping ZIP members: " + name(spans[i].index) +
                                     " runs into the central directory");
    }
}

enum class DataVerdict { intact, damaged };

// Decompresses `entry`'s data from `start`, chunk by chunk, and compares
// what comes out with the directory's size and CRC. Output beyond the
// declared size is damage at once: there is no reason to decompress more.
// So is a stream that ends before the compressed size does: writers end
// the data with the stream, and with a data descriptor that size is all
// that says where the member stops.
DataVerdict test_data(int fd, std::uint64_t file_size, std::uint64_t start, const ZipEntry& entry, Codec codec,
                      const ExpansionBudget& budget, std::uint64_t& produced_total)
{
    if (start > file_size || entry.compressed_size > file_size - start)
        return DataVerdict::damaged;
    const bool end_marker = entry.flags & 0x2;
    Decoder decoder(codec, end_marker ? std::nullopt : std::optional<std::uint64_t>(entry.uncompressed_size));
    std::vector<unsigned char> in(CHUNK);
    std::vector<unsigned char> out(CHUNK);
    std::uint64_t read = 0;
    std::size_t have = 0;
    std::size_t used = 0;
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    bool finished = false;
    try {
        while (!finished) {
            if (used == have && read < entry.compressed_size) {
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, entry.compressed_size - read));
                const auto bytes = read_upto(fd, start + read, want);
                if (!bytes)
                    throw std::runtime_error(libzip_message(LibzipError::read));
                if (bytes->size() != want)
                    return DataVerdict::damaged;
                std::memcpy(in.data(), bytes->data(), want);
                have = want;
                used = 0;
                read += want;
            }
            const bool input_ends = read == entry.compressed_size;
            const auto step = decoder.decode({in.data() + used, have - used}, out, input_ends);
            used += step.consumed;
            produced += step.produced;
            produced_total += step.produced;
            finished = step.finished;
            if (produced > entry.uncompressed_size)
                return DataVerdict::damaged;
            if (budget.exceeded(produced_total, file_size))
                throw std::length_error(budget.message());  // not damage: passes the catch below
            crc = crc32_update(crc, {out.data(), step.produced});
            if (!finished && step.consumed == 0 && step.produced == 0 && input_ends && used == have)
                return DataVerdict::damaged;  // nothing more will come
        }
    } catch (const std::runtime_error&) {
        return DataVerdict::damaged;  // the decompressor's verdict on the data
    }
    const bool all_read = read == entry.compressed_size && used == have;
    return all_read && produced == entry.uncompressed_size && crc == entry.crc ? DataVerdict::intact
                                                                               : DataVerdict::damaged;
}

}  // namespace

ZipMemberTest ZipArchive::test_members(const ExpansionBudget& budget,
                                       const std::function<void(std::uint64_t, std::uint64_t)>& progress) const
{
    const auto& entries = this->entries();
    const std::uint64_t count = entries.size();
    const int fd = handle_->file->descriptor();
    const std::uint64_t file_size = handle_->file_size;

    // Every local header first, and the ranges they give, before one byte
    // is decompressed.
    std::vector<std::optional<std::uint64_t>> starts;
    starts.reserve(entries.size());
    std::vector<Span> spans;
    spans.reserve(entries.size());
    for (const ZipEntry& entry : entries) {
        starts.push_back(local_data_start(fd, file_size, entry));
        if (starts.back()) {
            const std::uint64_t data = *starts.back();
            const std::uint64_t end = entry.compressed_size > UINT64_MAX - data ? UINT64_MAX : data + entry.compressed_size;
            spans.push_back({entry.local_offset, end, entry.index});
        }
    }
    refuse_overlaps(std::move(spans), handle_->directory.start, entries);

    ZipMemberTest result;
    std::uint64_t produced = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        if (progress)
            progress(index, count);
        const ZipEntry& entry = entries[static_cast<std::size_t>(index)];
        const auto& start = starts[static_cast<std::size_t>(index)];
        if (!start) {
            result.first_damaged = index;
            break;
        }
        if (entry.flags & 0x1)
            throw std::runtime_error(libzip_message(LibzipError::no_password));
        const auto codec = codec_of_method(entry.method);
        if (!codec) {
            result.untested.push_back(index);
            continue;
        }
        if (test_data(fd, file_size, *start, entry, *codec, budget, produced) == DataVerdict::damaged) {
            result.first_damaged = index;
            break;
        }
    }
    if (progress && !result.first_damaged)
        progress(count, count);
    // The end record's comment length is the last thing the file declares;
    // a comment that runs past the file's end is a file cut short. (Bytes
    // after the comment are not: writers pad archives written to a pipe.)
    if (!result.first_damaged && handle_->directory.comment_cut)
        throw std::runtime_error(libzip_message(LibzipError::inconsistent));
    return result;
}

std::optional<std::uint64_t> ZipArchive::first_damaged_member() const
{
    const ZipMemberTest test = test_members();
    if (!test.untested.empty() && (!test.first_damaged || test.untested.front() < *test.first_damaged))
        throw std::runtime_error(libzip_message(LibzipError::method_unsupported));
    return test.first_damaged;
}

ZipEntryStream::ZipEntryStream(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

ZipEntryStream::~ZipEntryStream() = default;

std::size_t ZipEntryStream::read(char* buffer, std::size_t size)
{
    return zip_module().read(handle_->member.get(), buffer, size);
}

}  // namespace tavrel
