// tavrel-viewer: checks the outside components, then loads the viewer module
// and runs it. The module lies beside this file in the build tree and in
// ../lib/tavrel/ once installed. The launcher links none of the components
// itself, so a missing one can be installed instead of failing the process
// before main.

#include "app/launcher/bootstrap.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr const char* MODULE_FILE = "libtavrel-viewer-module.so";
// Where an installed launcher finds the module, from the folder it lies in.
constexpr const char* INSTALLED_MODULE_FOLDER = "../lib/tavrel/";

constexpr std::string_view USAGE =
    "usage: tavrel-viewer [QT-OPTION...] [--] [FILE...]\n"
    "Opens the Tavrel Metadata Viewer with the FILEs in its list; a folder is\n"
    "listed as one entry.\n"
    "  --help        show this text and end\n"
    "  --version     show the version and end\n"
    "  --no-catalog  keep no catalog of results this time (TAVREL_NO_CATALOG=1\n"
    "                does the same; the File menu turns it off for good)\n"
    "Qt's own options (-platform, -style, -display, ...) work as in every Qt\n"
    "program. Use -- before file names that begin with a dash.\n";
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

bool file_exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Our own options are answered before anything is checked or loaded, so
    // they work on a machine that lacks a component, and Qt never sees them.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help") {
            std::cout << USAGE << std::flush;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "tavrel-viewer " << TAVREL_VERSION << '\n' << std::flush;
            return 0;
        }
    }

    tavrel::_bootstrap();

    const bool has_docx = tavrel::library_loads(tavrel::DOCUMENT_READER_LIBRARY);
    const bool has_toml = tavrel::library_loads(tavrel::TOML_PARSER_LIBRARY);

    char own_file[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", own_file, sizeof own_file - 1);
    if (length < 0)
        return launch_failure(std::string("cannot find the program's own file: ") +
                              std::strerror(errno));
    std::string own_folder(own_file, static_cast<std::size_t>(length));
    own_folder.erase(own_folder.rfind('/') + 1);
    std::string module_path = own_folder + MODULE_FILE;
    const std::string installed_path = own_folder + INSTALLED_MODULE_FOLDER + MODULE_FILE;
    // Beside the launcher wins, so a build tree runs its own module; failing
    // both, the report names the place beside it.
    if (!file_exists(module_path) && file_exists(installed_path))
        module_path = installed_path;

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
