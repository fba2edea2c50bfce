#include "readers/tar_archive.h"

#include "core/content_file.h"
#include "core/utf8.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace tavrel {
namespace {

constexpr std::size_t BLOCK_SIZE = 64 * 1024;

struct ReadArchive {
    archive* handle = archive_read_new();
    ReadArchive() { if (!handle) throw std::bad_alloc(); }
    ~ReadArchive() { archive_read_free(handle); }
    ReadArchive(const ReadArchive&) = delete;
    ReadArchive& operator=(const ReadArchive&) = delete;
};

[[noreturn]] void throw_archive_error(archive* reader)
{
    const char* message = archive_error_string(reader);
    throw std::runtime_error(message ? message : "Unreadable tar archive");
}

void require_ok(int status, archive* reader)
{
    // ARCHIVE_WARN from a filter means libarchive would run an outside
    // program in place of a missing library; that is refused too.
    if (status != ARCHIVE_OK)
        throw_archive_error(reader);
}

std::string member_name(archive_entry* entry)
{
    // The plain form is the header's bytes for ustar and GNU headers and the
    // pax UTF-8 passed through (libarchive copies it unchanged also under the
    // "C" locale); the UTF-8 form serves when only it exists.
    const char* name = archive_entry_pathname(entry);
    if (!name)
        name = archive_entry_pathname_utf8(entry);
    return name ? decode_utf8(name, Utf8Mode::lenient) : std::string();
}

void read_member_data(archive* reader)
{
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return;
        if (status < ARCHIVE_WARN)
            throw_archive_error(reader);
    }
}

}  // namespace

std::uint64_t walk_tar(const std::string& path, TarWalk walk,
                       const std::function<void(const std::string& name)>& visit)
{
    ContentFile file(path);  // refuses FIFOs and devices before libarchive reads
    // libarchive's word for a directory would be "Error reading fd 3".
    struct stat status {};
    if (::fstat(file.descriptor(), &status) == 0 && S_ISDIR(status.st_mode))
        throw std::system_error(EISDIR, std::generic_category(), path);
    const ReadArchive reader;
    archive* a = reader.handle;
    // Tar headers only (the tar reader covers ustar, GNU and pax), no raw or
    // empty format, so that anything else is not taken for an archive.
    require_ok(archive_read_support_format_tar(a), a);
    require_ok(archive_read_support_filter_gzip(a), a);
    require_ok(archive_read_support_filter_bzip2(a), a);
    require_ok(archive_read_support_filter_xz(a), a);
    require_ok(archive_read_support_filter_zstd(a), a);
    require_ok(archive_read_open_fd(a, file.descriptor(), BLOCK_SIZE), a);

    std::uint64_t count = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            throw_archive_error(a);
        ++count;
        visit(member_name(entry));
        if (walk == TarWalk::full)
            read_member_data(a);
    }
    return count;
}

TarListing list_tar(const std::string& path, TarWalk walk, std::size_t max_names)
{
    TarListing listing;
    listing.member_count = walk_tar(path, walk, [&](const std::string& name) {
        if (listing.names.size() < max_names)
            listing.names.push_back(name);
    });
    return listing;
}

}  // namespace tavrel
