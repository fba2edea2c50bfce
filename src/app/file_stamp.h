#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// What says that a file is still the one that was scanned: the same file
// (device and inode), the same size and the same modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of what the path names (a link is followed, as the engines do
// for a named file; of the link itself for one found in a folder), or
// nothing when nothing is there.
std::optional<FileStamp> read_file_stamp(const std::string& path, bool follow_links = true);

// Every entry below `folder`, sorted by path, for the folder import: files
// and special files (FIFOs, sockets, devices: listed, the engines never open
// their content) and symbolic links as entries of their own, never followed
// into what they point at. Folders themselves are not listed; unreadable
// subfolders are skipped.
// Paths are the file system's bytes, so names that are not UTF-8 survive.
std::vector<std::string> entries_below(const std::string& folder);

}  // namespace tavrel
