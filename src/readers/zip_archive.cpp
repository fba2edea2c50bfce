#include "readers/zip_archive.h"

#include "core/content_file.h"

#include <stdexcept>
#include <unistd.h>
#include <zip.h>

namespace tavrel {
namespace {

[[noreturn]] void throw_archive_error(zip_t* archive)
{
    throw std::runtime_error(zip_strerror(archive));
}

}  // namespace

struct ZipArchive::Handle {
    zip_t* archive = nullptr;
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
    ContentFile file(path);
    const int fd = ::dup(file.descriptor());
    if (fd < 0)
        throw std::runtime_error("cannot duplicate file descriptor");
    int error_code = 0;
    handle_->archive = zip_fdopen(fd, ZIP_RDONLY, &error_code);
    if (!handle_->archive) {
        ::close(fd);
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(message);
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

ZipEntry ZipArchive::entry(std::uint64_t index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle_->archive, index, ZIP_FL_ENC_RAW, &st) != 0)
        throw_archive_error(handle_->archive);
    ZipEntry entry;
    entry.index = index;
    if (st.valid & ZIP_STAT_NAME)
        entry.raw_name = st.name;
    if (st.valid & ZIP_STAT_SIZE)
        entry.uncompressed_size = st.size;
    // libzip reports a name as UTF-8 under the strict rule only when bit 11
    // is set or the name is plain ASCII; compare it with the raw bytes.
    const char* strict = zip_get_name(handle_->archive, index, ZIP_FL_ENC_STRICT);
    const char* utf8 = zip_get_name(handle_->archive, index, ZIP_FL_ENC_UTF_8);
    entry.utf8_flag = strict && utf8 && std::string_view(strict) == entry.raw_name &&
                      std::string_view(utf8) == entry.raw_name;
    return entry;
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
