// tavrel-viewer: checks the outside components, then loads the viewer module
// that lies beside this file and runs it. The launcher links none of the
// components itself, so a missing one can be installed instead of failing
// the process before main.

#include "app/launcher/bootstrap.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr const char* MODULE_FILE = "libtavrel-viewer-module.so";
constexpr const char* MODULE_ENTRY = "tavrel_viewer_main";
using ModuleEntry = int(int argc, char** argv, bool has_docx, bool has_toml);

int launch_failure(const std::string& problem)
{
    std::cerr << "tavrel-viewer: " << problem << '\n';
    return 1;
}

std::string last_dl_error()
{
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

}  // namespace

int main(int argc, char** argv)
{
    tavrel::_bootstrap();

    const bool has_docx = tavrel::library_loads(tavrel::DOCUMENT_READER_LIBRARY);
    const bool has_toml = tavrel::library_loads(tavrel::TOML_PARSER_LIBRARY);

    char own_file[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", own_file, sizeof own_file - 1);
    if (length < 0)
        return launch_failure(std::string("cannot find the program's own file: ") +
                              std::strerror(errno));
    std::string module_path(own_file, static_cast<std::size_t>(length));
    module_path.erase(module_path.rfind('/') + 1);
    module_path += MODULE_FILE;

    // The module stays loaded until the process ends: Qt and the media backends
    // leave exit handlers and threads behind that must not outlive their code.
    void* module = ::dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return launch_failure("cannot load the viewer module: " + last_dl_error());
    ::dlerror();
    void* entry = ::dlsym(module, MODULE_ENTRY);
    if (!entry)
        return launch_failure("the viewer module has no entry point: " + last_dl_error());
    return reinterpret_cast<ModuleEntry*>(entry)(argc, argv, has_docx, has_toml);
}
