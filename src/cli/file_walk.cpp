#include "cli/file_walk.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace tavrel {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The sorted names in `folder`, or nothing when it cannot be read. The
// folder is closed before its subfolders are opened, so a deep tree holds
// one descriptor at a time.
bool folder_names(const std::string& folder, std::vector<std::string>& names)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // std::string compares as unsigned bytes: the order of `LC_ALL=C ls`.
    std::sort(names.begin(), names.end());
    return true;
}

bool is_folder(const std::string& path, bool follow)
{
    struct stat status {};
    return (follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) == 0 &&
           S_ISDIR(status.st_mode);
}

}  // namespace

std::vector<WalkedFile> walk_files(const std::vector<std::string>& arguments)
{
    std::vector<WalkedFile> files;
    for (const std::string& argument : arguments) {
        if (!is_folder(argument, true)) {
            files.push_back({argument, false});
            continue;
        }
        // Depth first without recursion: a stack of folders still to list,
        // each with its entries in reverse so the next one is at the back.
        std::vector<std::vector<std::string>> pending;
        std::vector<std::string> top;
        if (!folder_names(argument, top)) {
            files.push_back({argument, false});
            continue;
        }
        const auto children = [](const std::string& folder, std::vector<std::string> names) {
            const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
            for (std::string& name : names)
                name.insert(0, prefix);
            std::reverse(names.begin(), names.end());
            return names;
        };
        pending.push_back(children(argument, std::move(top)));
        while (!pending.empty()) {
            if (pending.back().empty()) {
                pending.pop_back();
                continue;
            }
            std::string path = std::move(pending.back().back());
            pending.back().pop_back();
            std::vector<std::string> names;
            if (is_folder(path, false) && folder_names(path, names))
                pending.push_back(children(path, std::move(names)));
            else
                files.push_back({std::move(path), true});
        }
    }
    return files;
}

}  // namespace tavrel
