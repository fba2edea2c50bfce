#include "readers/tar_archive.h"

#include "core/content_file.h"
#include "core/utf8.h"
#include "readers/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace tavrel {
namespace {

void require_ok(int status, archive* reader)
{
    if (status != ARCHIVE_OK) {
        const char* message = archive_error_string(reader);
        throw std::runtime_error(message ? message : "Unreadable tar archive");
    }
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

// libarchive reads the tar headers from our decompressed stream, so the
// decompression (and its checksums and budget) stays in our hands and can
// go on past the archive's end. Exceptions must not cross libarchive's C
// frames: they are kept here and thrown again once libarchive returns.
struct Feed {
    DecompressedFile stream;
    std::exception_ptr failure;
};

la_ssize_t feed_read(archive* reader, void* data, const void** buffer)
{
    auto* feed = static_cast<Feed*>(data);
    try {
        const auto chunk = feed->stream.next();
        *buffer = chunk.data();
        return static_cast<la_ssize_t>(chunk.size());
    } catch (...) {
        feed->failure = std::current_exception();
        archive_set_error(reader, EIO, "decompression failed");
        return ARCHIVE_FATAL;
    }
}

la_int64_t feed_skip(archive*, void* data, la_int64_t request)
{
    auto* feed = static_cast<Feed*>(data);
    return request > 0 ? static_cast<la_int64_t>(feed->stream.skip(static_cast<std::uint64_t>(request))) : 0;
}

[[noreturn]] void throw_walk_error(archive* reader, const Feed& feed)
{
    if (feed.failure)
        std::rethrow_exception(feed.failure);
    const char* message = archive_error_string(reader);
    throw std::runtime_error(message ? message : "Unreadable tar archive");
}

}  // namespace

TarContents read_tar(const std::string& path, const ExpansionBudget& budget,
                     const std::function<void(std::uint64_t)>& progress, ContentTap* tap)
{
    ContentFile file(path, tap);  // refuses FIFOs and devices before anything is read
    // libarchive's word for a directory would be "Error reading fd 3".
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), path);
    if (S_ISDIR(status.st_mode))
        throw std::system_error(EISDIR, std::generic_category(), path);
    Feed feed{DecompressedFile(file, static_cast<std::uint64_t>(status.st_size), budget), nullptr};

    const ReadArchive reader;
    archive* a = reader.handle;
    // Tar headers only (the tar reader covers ustar, GNU and pax), no raw or
    // empty format and no filter of libarchive's own: the stream arrives
    // decompressed once, and a compressed file inside it is no archive.
    require_ok(archive_read_support_format_tar(a), a);
    require_ok(archive_read_set_read_callback(a, feed_read), a);
    if (feed.stream.codec() == Codec::stored)
        require_ok(archive_read_set_skip_callback(a, feed_skip), a);
    require_ok(archive_read_set_callback_data(a, &feed), a);
    if (archive_read_open1(a) != ARCHIVE_OK)
        throw_walk_error(a, feed);

    TarContents contents;
    for (;;) {
        archive_entry* entry = nullptr;
        const int got = archive_read_next_header(a, &entry);
        if (got == ARCHIVE_EOF)
            break;
        // A header whose checksum fails comes back as a retry: libarchive
        // would go on searching for the next one, skipping whatever the bad
        // block described. GNU tar gives up on the archive there too.
        if (got < ARCHIVE_WARN || got == ARCHIVE_RETRY)
            throw_walk_error(a, feed);
        contents.names.push_back(member_name(entry));
        if (progress)
            progress(contents.names.size());
    }
    // The archive's end is not the stream's: the padding after it, the
    // trailer and its checksum are still to come.
    while (!feed.stream.next().empty()) {
    }
    return contents;
}

const TarContents& tar_contents(FileContext& file)
{
    return file.shared<TarContents>([&] {
        return read_tar(
            file.path(), {}, [&](std::uint64_t members) { file.report_progress(members, 0, "members"); },
            file.content_tap());
    });
}

std::uint64_t walk_tar(const std::string& path, TarWalk,
                       const std::function<void(const std::string& name)>& visit)
{
    const TarContents contents = read_tar(path);
    for (const std::string& name : contents.names)
        visit(name);
    return contents.names.size();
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
