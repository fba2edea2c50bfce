#pragma once

// Writes tar fixtures, plain or compressed, with libarchive itself.

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct TarMember {
    TarMember(std::string name_, std::string content_ = {}, unsigned type_ = AE_IFREG)
        : name(std::move(name_)), content(std::move(content_)), type(type_) {}
    std::string name;
    std::string content;  // a link's target for AE_IFLNK
    unsigned type;        // AE_IFREG, AE_IFDIR, AE_IFLNK ...
};

enum class TarFilter { none, gzip, bzip2, xz, zstd };

inline void add_filter(archive* writer, TarFilter filter)
{
    switch (filter) {
    case TarFilter::none: break;
    case TarFilter::gzip: archive_write_add_filter_gzip(writer); break;
    case TarFilter::bzip2: archive_write_add_filter_bzip2(writer); break;
    case TarFilter::xz: archive_write_add_filter_xz(writer); break;
    case TarFilter::zstd: archive_write_add_filter_zstd(writer); break;
    }
}

inline void write_tar(const std::string& path, const std::vector<TarMember>& members,
                      TarFilter filter = TarFilter::none, int format = ARCHIVE_FORMAT_TAR_PAX_RESTRICTED)
{
    archive* writer = archive_write_new();
    archive_write_set_format(writer, format);
    add_filter(writer, filter);
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    for (const TarMember& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, member.name.c_str());
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, member.type == AE_IFDIR ? 0755 : 0644);
        if (member.type == AE_IFLNK)
            archive_entry_copy_symlink(entry, member.content.c_str());
        else if (member.type == AE_IFREG)
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.content.size()));
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer));
        if (member.type == AE_IFREG)
            archive_write_data(writer, member.content.data(), member.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// A gzip file holding `content` as a single compressed file, no tar inside.
inline void write_plain_gzip(const std::string& path, const std::string& content)
{
    archive* writer = archive_write_new();
    archive_write_set_format_raw(writer);
    archive_write_add_filter_gzip(writer);
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, content.data(), content.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
}

// Where each header block of a plain tar starts, and in `end` where the
// first block after the last member's data starts (the archive's end
// blocks, when the writer put them there).
struct TarLayout {
    std::vector<std::size_t> headers;
    std::size_t end = 0;
};

inline TarLayout tar_layout(const std::string& bytes)
{
    TarLayout layout;
    std::size_t at = 0;
    while (at + 512 <= bytes.size() && bytes.compare(at, 512, std::string(512, '\0')) != 0) {
        layout.headers.push_back(at);
        const std::string size_field = bytes.substr(at + 124, 12);
        const std::size_t size = std::strtoull(size_field.c_str(), nullptr, 8);
        at += 512 + (size + 511) / 512 * 512;
    }
    layout.end = at;
    return layout;
}

// GNU tar's own verdict: its exit status when listing the archive.
inline bool gnu_tar_fails(const std::string& path)
{
    const std::string command = "tar -tf '" + path + "' > /dev/null 2>&1";
    return std::system(command.c_str()) != 0;
}

}  // namespace fixture
