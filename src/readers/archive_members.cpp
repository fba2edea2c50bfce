#include "readers/archive_members.h"

#include "core/content_file.h"
#include "core/utf8.h"
#include "readers/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace tavrel {
namespace {

std::string error_of(archive* reader, const char* fallback)
{
    const char* message = archive_error_string(reader);
    return message && *message ? message : fallback;
}

void require_ok(int status, archive* reader)
{
    if (status != ARCHIVE_OK)
        throw std::runtime_error(error_of(reader, "Unreadable archive"));
}

std::string member_name(archive_entry* entry)
{
    // 7z keeps names as UTF-16 and RAR marks its Unicode names: the UTF-8
    // form is the archive's own; the plain form (the locale's, "C" in a
    // worker) serves only when no UTF-8 one exists.
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name)
        name = archive_entry_pathname(entry);
    return name ? decode_utf8(name, Utf8Mode::lenient) : std::string();
}

bool encrypted_list(archive* reader)
{
    // libarchive has no code for it: a 7z whose header is encrypted and a RAR
    // whose headers are fail the first header with these words.
    const std::string message = error_of(reader, "");
    return message.find("header is encrypted") != std::string::npos ||
           message.find("encryption support unavailable") != std::string::npos ||
           message.find("Encrypted") != std::string::npos;
}

constexpr std::size_t CHUNK = 64 * 1024;

// libarchive's RAR5 reader ends without a word, as if the archive were
// empty, when the main header after the signature is garbage; 7-Zip and
// unrar refuse such a file. So an archive in which no member was found must
// show a main header whose CRC holds: its CRC32, then its size as a
// variable-length number, then that many bytes, the CRC covering size and
// bytes.
void require_sound_rar5_start(ContentFile& file)
{
    constexpr std::string_view SIGNATURE("Rar!\x1a\x07\x01\x00", 8);
    constexpr std::size_t SIZE_AT = SIGNATURE.size() + 4;
    // RAR5 headers are at most 2 MiB; anything longer is no header.
    constexpr std::uint64_t LONGEST_HEADER = 2 * 1024 * 1024;
    if (::lseek(file.descriptor(), 0, SEEK_SET) != 0)
        return;
    std::string head(SIZE_AT + 3, '\0');
    head.resize(file.read_full(head.data(), head.size()));
    if (!head.starts_with(SIGNATURE))
        return;
    std::size_t at = SIZE_AT;
    std::uint64_t size = 0;
    for (int shift = 0; at < head.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(head[at++]);
        size |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0)
            break;
    }
    if (size == 0 || size > LONGEST_HEADER)
        throw std::runtime_error("Header CRC error");
    const std::size_t header_end = at + static_cast<std::size_t>(size);
    const std::size_t had = head.size();
    head.resize(header_end);
    if (header_end > had &&
        file.read_full(head.data() + had, header_end - had) != header_end - had)
        throw std::runtime_error("Header CRC error");
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    const std::uint32_t stored = bytes[8] | (bytes[9] << 8) | (bytes[10] << 16) | (std::uint32_t{bytes[11]} << 24);
    if (crc32_update(0, std::span(bytes + SIZE_AT, header_end - SIZE_AT)) != stored)
        throw std::runtime_error("Header CRC error");
}

}  // namespace

std::size_t ArchiveMembers::encrypted_count() const
{
    std::size_t count = 0;
    for (const ArchiveMember& member : members)
        count += member.encrypted ? 1 : 0;
    return count;
}

ArchiveMembers read_member_archive(const std::string& path, MemberArchiveKind kind,
                                   const ExpansionBudget& budget,
                                   const std::function<void(std::uint64_t)>& progress,
                                   std::uint64_t max_members)
{
    ContentFile file(path);  // refuses FIFOs and devices before anything is read
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), path);
    if (S_ISDIR(status.st_mode))
        throw std::system_error(EISDIR, std::generic_category(), path);
    const auto file_size = static_cast<std::uint64_t>(status.st_size);

    const ReadArchive reader;
    archive* a = reader.handle;
    if (kind == MemberArchiveKind::seven_zip) {
        require_ok(archive_read_support_format_7zip(a), a);
    } else {
        require_ok(archive_read_support_format_rar(a), a);
        require_ok(archive_read_support_format_rar5(a), a);
    }
    // libarchive leaves some header damage without words (a 7z whose header
    // lies past the file's end, cut short), so the fallback says what it was.
    const char* const header_damage = kind == MemberArchiveKind::seven_zip
                                          ? "7-Zip archive header damaged or cut short"
                                          : "RAR archive header damaged or cut short";
    if (archive_read_open_fd(a, file.descriptor(), CHUNK) != ARCHIVE_OK)
        throw std::runtime_error(error_of(a, header_damage));

    ArchiveMembers found;
    std::uint64_t produced = 0;
    const auto buffer = std::make_unique<char[]>(CHUNK);
    for (;;) {
        archive_entry* entry = nullptr;
        const int got = archive_read_next_header(a, &entry);
        if (got == ARCHIVE_EOF)
            break;
        // A warning is a name that does not convert to the locale; the
        // UTF-8 name above does not depend on it.
        if (got < ARCHIVE_WARN) {
            if (found.members.empty() && encrypted_list(a)) {
                found.list_encrypted = true;
                return found;
            }
            throw std::runtime_error(error_of(a, header_damage));
        }
        if (found.members.size() >= max_members)
            throw std::runtime_error(std::string(kind == MemberArchiveKind::seven_zip ? "7-Zip" : "RAR") +
                                     " archive lists more than " + std::to_string(max_members) + " members");
        ArchiveMember member;
        member.name = member_name(entry);
        member.size = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                          ? static_cast<std::uint64_t>(archive_entry_size(entry))
                          : 0;
        if (archive_entry_mtime_is_set(entry))
            member.modified = static_cast<std::int64_t>(archive_entry_mtime(entry));
        member.directory = archive_entry_filetype(entry) == AE_IFDIR;
        member.encrypted = archive_entry_is_data_encrypted(entry) != 0;
        if (!member.encrypted && !member.directory) {
            for (;;) {
                const la_ssize_t read = archive_read_data(a, buffer.get(), CHUNK);
                if (read == 0)
                    break;
                if (read < 0 && archive_entry_is_data_encrypted(entry)) {
                    // Some encryption shows only once the data is asked for.
                    member.encrypted = true;
                    break;
                }
                if (read < 0)
                    throw DamagedMember("First bad file: " + member.name + " (" +
                                        error_of(a, "unreadable data") + ")");
                produced += static_cast<std::uint64_t>(read);
                if (budget.exceeded(produced, file_size))
                    throw std::runtime_error(budget.message());
            }
        }
        found.members.push_back(std::move(member));
        if (progress)
            progress(found.members.size());
    }
    if (kind == MemberArchiveKind::rar && found.members.empty())
        require_sound_rar5_start(file);
    return found;
}

const ArchiveMembers& archive_members(FileContext& file, MemberArchiveKind kind)
{
    return file.shared<ArchiveMembers>([&] {
        return read_member_archive(file.path(), kind, {},
                                   [&](std::uint64_t members) { file.report_progress(members, 0, "members"); });
    });
}

}  // namespace tavrel
