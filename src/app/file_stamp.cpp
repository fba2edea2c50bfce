/*
 * Reads from the file system what the list needs to know of files: a stamp to compare a file with
 * its earlier self, and the sorted entries below a folder. Failures come back as an empty or
 * shorter result, not as exceptions for an unreadable path.
 */
#include "app/file_stamp.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tavrel {

std::optional<FileStamp> read_file_stamp(const std::string& path, bool follow_links)
{
    struct stat status {};
    if ((follow_links ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0)
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

std::vector<std::string> entries_below(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code error;
    // Without follow_directory_symlink the walk never enters a linked folder.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    // An error ends the walk, and what was found up to then is still sorted and returned.
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        // The entry's own type, so a link to a folder is listed, not taken for a folder.
        const fs::file_status status = walk->symlink_status(error);
        if (error)
            break;
        if (!fs::is_directory(status))
            found.push_back(walk->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace tavrel
