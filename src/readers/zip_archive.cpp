#include "readers/zip_archive.h"

#include "core/content_file.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zip.h>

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

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {  // the table holds nothing beyond the Basic Multilingual Plane
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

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

std::string libzip_message(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

[[noreturn]] void throw_archive_error(zip_t* archive)
{
    throw std::runtime_error(zip_strerror(archive));
}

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

// What libzip does not tell: a central directory record's stored name bytes,
// its flags, its Unicode Path field and where its local header stands.
struct DirectoryRecord {
    std::string name;
    bool utf8_flag = false;
    std::optional<std::string> unicode_field;  // the field's bytes, CRC matched
    std::uint64_t local_offset = 0;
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

constexpr std::uint64_t SATURATED_32 = 0xFFFFFFFF;

// A central record's local header offset. A saturated 32-bit field means the
// value sits in the ZIP64 extended information field (0x0001), which holds
// only the saturated values, in the order uncompressed size, compressed size,
// offset. Without that slot the 32-bit value is taken as it stands, as libzip
// does.
std::uint64_t local_header_offset(std::string_view header, std::string_view extra)
{
    const std::uint64_t offset = little_endian(header, 42, 4);
    if (offset != SATURATED_32)
        return offset;
    std::size_t slot = 0;
    if (little_endian(header, 24, 4) == SATURATED_32)
        slot += 8;
    if (little_endian(header, 20, 4) == SATURATED_32)
        slot += 8;
    const auto zip64 = extra_field(extra, 0x0001);
    if (!zip64 || zip64->size() < slot + 8)
        return offset;
    return little_endian(*zip64, slot, 8);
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

constexpr std::size_t CENTRAL_HEADER = 46;
constexpr std::size_t END_RECORD = 22;
constexpr int MAX_END_RECORDS = 16;

// The name libzip reports under ZIP_FL_ENC_RAW: the stored bytes with NULs
// turned into spaces, or the Unicode Path field when its CRC matched.
bool agrees_with_libzip(const DirectoryRecord& record, std::string_view libzip_name)
{
    std::string stored = record.name;
    std::replace(stored.begin(), stored.end(), '\0', ' ');
    if (stored == libzip_name)
        return true;
    if (!record.unicode_field)
        return false;
    const std::string_view field(*record.unicode_field);
    return field.substr(0, field.find('\0')) == libzip_name;
}

// The `libzip_names.size()` records from `offset`, or nothing as soon as one
// does not parse or names another member than libzip found there.
std::optional<std::vector<DirectoryRecord>> read_directory(int fd, std::uint64_t offset,
                                                           const std::vector<std::string>& libzip_names)
{
    const std::uint64_t count = libzip_names.size();
    std::vector<DirectoryRecord> records;
    records.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 16)));
    ForwardReader reader(fd, offset);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto header = reader.take(CENTRAL_HEADER);
        if (!header || !header->starts_with("PK\x01\x02"))
            return std::nullopt;
        DirectoryRecord record;
        record.utf8_flag = (little_endian(*header, 8, 2) & 0x0800) != 0;
        const auto name_length = static_cast<std::size_t>(little_endian(*header, 28, 2));
        const auto extra_length = static_cast<std::size_t>(little_endian(*header, 30, 2));
        const auto comment_length = static_cast<std::size_t>(little_endian(*header, 32, 2));
        const auto variable = reader.take(name_length + extra_length + comment_length);
        if (!variable)
            return std::nullopt;
        record.name = std::string(variable->substr(0, name_length));
        const std::string_view extra = variable->substr(name_length, extra_length);
        record.unicode_field = matching_unicode_field(extra, record.name);
        record.local_offset = local_header_offset(*header, extra);
        if (!agrees_with_libzip(record, libzip_names[static_cast<std::size_t>(i)]))
            return std::nullopt;
        records.push_back(std::move(record));
    }
    return records;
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

struct ZipArchive::Handle {
    std::unique_ptr<ContentFile> file;  // kept for reading the directory ourselves
    std::uint64_t file_size = 0;
    zip_t* archive = nullptr;
    std::optional<std::vector<ZipEntry>> entries;
    std::vector<std::uint64_t> local_offsets;  // beside entries, by index
    ~Handle()
    {
        if (archive)
            zip_discard(archive);  // read-only: nothing to write back
    }
};

struct ZipEntryStream::Handle {
    zip_file_t* file = nullptr;
    ~Handle()
    {
        if (file)
            zip_fclose(file);
    }
};

ZipArchive::ZipArchive(const std::string& path) : handle_(std::make_unique<Handle>())
{
    // Open through our own descriptor so a FIFO or device is refused first.
    handle_->file = std::make_unique<ContentFile>(path);
    struct stat status {};
    if (::fstat(handle_->file->descriptor(), &status) != 0)
        throw std::runtime_error(libzip_message(ZIP_ER_READ));
    // libzip's word for a directory would be "Operation not supported".
    if (S_ISDIR(status.st_mode))
        throw std::system_error(EISDIR, std::generic_category(), path);
    handle_->file_size = static_cast<std::uint64_t>(status.st_size);
    // libzip takes an empty file for a new, empty archive; for reading it is
    // no archive at all.
    if (S_ISREG(status.st_mode) && handle_->file_size == 0)
        throw std::runtime_error(libzip_message(ZIP_ER_NOZIP));
    const int fd = ::dup(handle_->file->descriptor());
    if (fd < 0)
        throw std::runtime_error("cannot duplicate file descriptor");
    int error_code = 0;
    handle_->archive = zip_fdopen(fd, ZIP_RDONLY, &error_code);
    if (!handle_->archive) {
        ::close(fd);
        throw std::runtime_error(libzip_message(error_code));
    }
}

ZipArchive::~ZipArchive() = default;

std::uint64_t ZipArchive::entry_count() const
{
    const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
    if (count < 0)
        throw_archive_error(handle_->archive);
    return static_cast<std::uint64_t>(count);
}

const std::vector<ZipEntry>& ZipArchive::entries() const
{
    if (handle_->entries)
        return *handle_->entries;
    // libzip neither exposes bit 11 nor the stored name once a Unicode Path
    // field has replaced it, so the directory is read again here. The end
    // record is searched from the back; the candidate taken is the one whose
    // directory lists exactly the names libzip found, which keeps the two
    // readings of a crafted file from drifting apart.
    const std::uint64_t count = entry_count();
    std::vector<std::string> libzip_names;
    libzip_names.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 16)));
    for (std::uint64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(handle_->archive, i, ZIP_FL_ENC_RAW);
        if (!name)
            throw_archive_error(handle_->archive);
        libzip_names.emplace_back(name);
    }

    const int fd = handle_->file->descriptor();
    const std::uint64_t tail_size = std::min<std::uint64_t>(handle_->file_size, END_RECORD + 0xFFFF);
    const std::uint64_t tail_start = handle_->file_size - tail_size;
    const auto tail = read_at(fd, tail_start, static_cast<std::size_t>(tail_size));
    if (!tail)
        throw std::runtime_error(libzip_message(ZIP_ER_READ));

    std::optional<std::vector<DirectoryRecord>> records;
    int attempts = 0;
    for (std::size_t at = tail->size() >= END_RECORD ? tail->size() - END_RECORD + 1 : 0;
         !records && at-- > 0;) {
        if (tail->compare(at, 4, "PK\x05\x06") != 0)
            continue;
        std::uint64_t entries_total = little_endian(*tail, at + 10, 2);
        std::uint64_t directory_offset = little_endian(*tail, at + 16, 4);
        const std::uint64_t end_offset = tail_start + at;
        if (end_offset >= 20) {
            const auto locator = read_at(fd, end_offset - 20, 20);
            if (locator && locator->compare(0, 4, "PK\x06\x07") == 0) {
                const auto zip64 = read_at(fd, little_endian(*locator, 8, 8), 56);
                if (!zip64 || zip64->compare(0, 4, "PK\x06\x06") != 0)
                    continue;
                entries_total = little_endian(*zip64, 32, 8);
                directory_offset = little_endian(*zip64, 48, 8);
            }
        }
        if (entries_total != count)
            continue;
        // A crafted tail full of end records must not cost a directory read
        // each; a real archive is found at its last end record or the next.
        if (++attempts > MAX_END_RECORDS)
            break;
        records = read_directory(fd, directory_offset, libzip_names);
    }
    if (!records)
        throw std::runtime_error(libzip_message(ZIP_ER_INCONS) +
                                 ": central directory names could not be read");

    std::vector<ZipEntry> entries;
    std::vector<std::uint64_t> local_offsets;
    entries.reserve(records->size());
    local_offsets.reserve(records->size());
    for (std::uint64_t i = 0; i < count; ++i) {
        DirectoryRecord& record = (*records)[i];
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(handle_->archive, i, ZIP_FL_ENC_RAW, &st) != 0)
            throw_archive_error(handle_->archive);
        ZipEntry entry;
        entry.index = i;
        entry.raw_name = std::move(record.name);
        entry.utf8_flag = record.utf8_flag;
        if (record.unicode_field) {
            try {
                entry.unicode_path = decode_utf8(*record.unicode_field, Utf8Mode::strict);
            } catch (const std::runtime_error&) {
                // not UTF-8 after all: the stored name stands
            }
        }
        if (st.valid & ZIP_STAT_SIZE)
            entry.uncompressed_size = st.size;
        entries.push_back(std::move(entry));
        local_offsets.push_back(record.local_offset);
    }
    handle_->local_offsets = std::move(local_offsets);
    handle_->entries = std::move(entries);
    return *handle_->entries;
}

const ZipEntry& ZipArchive::entry(std::uint64_t index) const
{
    const auto& all = entries();
    if (index >= all.size())
        throw std::runtime_error(libzip_message(ZIP_ER_INVAL));
    return all[static_cast<std::size_t>(index)];
}

std::string ZipArchive::comment_bytes() const
{
    int length = 0;
    const char* comment = zip_get_archive_comment(handle_->archive, &length, ZIP_FL_ENC_RAW);
    return comment ? std::string(comment, static_cast<std::size_t>(length)) : std::string();
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const
{
    const zip_int64_t index = zip_name_locate(handle_->archive, std::string(name).c_str(), ZIP_FL_ENC_RAW);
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
    auto handle = std::make_unique<ZipEntryStream::Handle>();
    handle->file = zip_fopen_index(handle_->archive, index, 0);
    if (!handle->file)
        throw_archive_error(handle_->archive);
    return std::unique_ptr<ZipEntryStream>(new ZipEntryStream(std::move(handle)));
}

namespace {

// Errors that say a member's own bytes are wrong, as opposed to a member
// libzip cannot read at all.
bool is_damage(int code)
{
    return code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA ||
           code == ZIP_ER_INCONS || code == ZIP_ER_NOZIP;
}

constexpr std::size_t LOCAL_HEADER = 30;

// What the central directory says a member's local header must repeat.
struct CentralFacts {
    std::string_view name;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
};

// Whether a local header with its signature, exactly the central name, and
// the central CRC and sizes stands at `offset`. libzip only takes the lengths
// from a local header to skip it, so a damaged one would otherwise pass. The
// CRC and sizes may be zero when a data descriptor follows the data (flag bit
// 3), and a saturated size field defers to the ZIP64 extra field; both are
// then left to the data check. One read of the fixed part and the name; an
// offset outside the file is damage, not a read.
bool local_header_intact(int fd, std::uint64_t file_size, std::uint64_t offset, const CentralFacts& central)
{
    const std::string_view name = central.name;
    const std::size_t size = LOCAL_HEADER + name.size();
    if (offset > file_size || file_size - offset < size)
        return false;
    const auto bytes = read_upto(fd, offset, size);
    if (!bytes)
        throw std::runtime_error(libzip_message(ZIP_ER_READ));
    if (bytes->size() != size || !bytes->starts_with("PK\x03\x04") ||
        little_endian(*bytes, 26, 2) != name.size() || std::string_view(*bytes).substr(LOCAL_HEADER) != name)
        return false;
    const bool descriptor_follows = little_endian(*bytes, 6, 2) & 0x8;
    if (descriptor_follows)
        return true;
    const auto agrees = [&](std::size_t at, std::uint64_t expected) {
        const std::uint64_t local = little_endian(*bytes, at, 4);
        return local == 0xFFFFFFFF || local == expected;
    };
    return little_endian(*bytes, 14, 4) == central.crc && agrees(18, central.compressed_size) &&
           agrees(22, central.size);
}

}  // namespace

std::optional<std::uint64_t> ZipArchive::first_damaged_member() const
{
    const std::uint64_t count = entries().size();
    const int fd = handle_->file->descriptor();
    std::vector<char> buffer(64 * 1024);
    for (std::uint64_t index = 0; index < count; ++index) {
        const auto at = static_cast<std::size_t>(index);
        zip_stat_t central;
        zip_stat_init(&central);
        if (zip_stat_index(handle_->archive, index, ZIP_FL_UNCHANGED, &central) != 0)
            throw std::runtime_error(zip_strerror(handle_->archive));
        const CentralFacts facts{(*handle_->entries)[at].raw_name, central.crc, central.comp_size, central.size};
        if (!local_header_intact(fd, handle_->file_size, handle_->local_offsets[at], facts))
            return index;
        ZipEntryStream::Handle member;
        member.file = zip_fopen_index(handle_->archive, index, 0);
        if (!member.file) {
            zip_error_t* error = zip_get_error(handle_->archive);
            if (is_damage(zip_error_code_zip(error)))
                return index;
            throw std::runtime_error(zip_error_strerror(error));
        }
        for (;;) {
            const zip_int64_t got = zip_fread(member.file, buffer.data(), buffer.size());
            if (got == 0)
                break;
            if (got < 0) {
                zip_error_t* error = zip_file_get_error(member.file);
                if (is_damage(zip_error_code_zip(error)))
                    return index;
                throw std::runtime_error(zip_error_strerror(error));
            }
        }
    }
    return std::nullopt;
}

ZipEntryStream::ZipEntryStream(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

ZipEntryStream::~ZipEntryStream() = default;

std::size_t ZipEntryStream::read(char* buffer, std::size_t size)
{
    const zip_int64_t got = zip_fread(handle_->file, buffer, size);
    if (got < 0)
        throw std::runtime_error(zip_file_strerror(handle_->file));
    return static_cast<std::size_t>(got);
}

}  // namespace tavrel
