#include "readers/library_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdexcept>
#include <unistd.h>

namespace tavrel {
namespace {

std::string loader_error(const std::string& fallback)
{
    const char* text = ::dlerror();
    return text ? std::string(text) : fallback;
}

// The folder of the running program, with its trailing slash.
std::string program_folder()
{
    char own_file[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", own_file, sizeof own_file - 1);
    if (length <= 0)
        return {};
    std::string folder(own_file, static_cast<std::size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    return folder;
}

// Never closed: see the header.
void* open_module(const std::string& path, const char* entry_name)
{
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw std::runtime_error(loader_error("cannot load " + path));
    ::dlerror();
    void* entry = ::dlsym(module, entry_name);
    if (!entry)
        throw std::runtime_error(loader_error(path + " has no entry point " + entry_name));
    return entry;
}

}  // namespace

void* load_library_module(const std::string& file_name, const char* entry_name)
{
    const std::string folder = program_folder();
    if (folder.empty())
        throw std::runtime_error("cannot find " + file_name + ": the program's own path is unknown");
    // Beside the program in the build tree, in the private folder of an
    // installed one.
    const std::string candidates[] = {folder + file_name, folder + "../lib/tavrel/" + file_name};
    for (const std::string& candidate : candidates)
        if (::access(candidate.c_str(), F_OK) == 0)
            return open_module(candidate, entry_name);
    // In neither place: the loader's own words for the first one.
    return open_module(candidates[0], entry_name);
}

}  // namespace tavrel
