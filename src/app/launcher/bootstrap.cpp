/*
 * Probes shared libraries with the dynamic loader, hands the packages of the missing ones to
 * apt-get and then executes the program anew. The overload without arguments fills a BootstrapEnv
 * with the real functions; the one that takes it makes the decisions and goes through that struct
 * for all but the environment variable RESTART_MARK. That variable carries state from one start to
 * the next and limits installation to one attempt. Exceptions from the installer and error texts
 * from the restart meet in one report that ends with status 1.
 */
#include "app/launcher/bootstrap.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace tavrel {

namespace {

std::string join(const std::vector<std::string>& words, const char* separator)
{
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty())
            text += separator;
        text += word;
    }
    return text;
}

// ['a', 'b']: the form in which the installing line names the packages.
std::string quoted_list(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (const std::string& name : names) {
        // The opening bracket already counts as one character, so only a longer text holds an
        // earlier name.
        if (text.size() > 1)
            text += ", ";
        text += "'" + name + "'";
    }
    return text + "]";
}

// Keeps the table's order; a component with no libraries listed counts as present.
std::vector<std::string> missing_packages(const BootstrapEnv& env)
{
    std::vector<std::string> missing;
    for (const Component& component : env.components) {
        // Every library of a component is probed, so a half-present component
        // is seen the same way whichever of its libraries is gone.
        bool present = true;
        // The call stands left of && so that an earlier failure cannot short-circuit it.
        for (const std::string& soname : component.sonames)
            present = env.library_loads(soname) && present;
        if (!present)
            missing.push_back(component.package);
    }
    return missing;
}

// execv and posix_spawnp want a null-terminated array of writable strings;
// they write to none of them.
std::vector<char*> c_argv(const std::vector<std::string>& args)
{
    // The pointers lead into the strings of `args`, which must stay alive and unchanged while the
    // array is in use.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// unique_ptr skips its deleter for a null handle, so a failed dlopen never reaches dlclose.
struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};

}  // namespace

std::vector<Component> component_table()
{
    // libqt6multimediawidgets6 depends on the Widgets and Multimedia packages,
    // so its one name brings all three libraries.
    return {
        {"libqt6multimediawidgets6",
         {"libQt6Widgets.so.6", "libQt6Multimedia.so.6", "libQt6MultimediaWidgets.so.6"}},
        {"libexiv2-27", {"libexiv2.so.27"}},
        {"libmediainfo0v5", {"libmediainfo.so.0"}},
        {"libpoppler126", {"libpoppler.so.126"}},
        {"libzip4", {"libzip.so.4"}},
        {"libpugixml1v5", {DOCUMENT_READER_LIBRARY}},
        {"libtomlplusplus3", {TOML_PARSER_LIBRARY}},
    };
}

bool library_loads(const std::string& soname)
{
    // dlopen also fails when a dependency of the library is missing. RTLD_LOCAL keeps the probed
    // symbols from resolving references in libraries loaded later.
    const std::unique_ptr<void, LibraryCloser> handle(
        ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL));
    return handle != nullptr;
}

std::vector<std::string> installer_command(const std::vector<std::string>& packages,
                                           bool as_root)
{
    std::vector<std::string> command;
    // As an ordinary user, {"libzip4"} becomes: sudo apt-get install libzip4.
    if (!as_root)
        command.emplace_back("sudo");
    command.emplace_back("apt-get");
    command.emplace_back("install");
    command.insert(command.end(), packages.begin(), packages.end());
    return command;
}

int run_child_process(const std::vector<std::string>& command)
{
    if (command.empty())
        throw std::runtime_error("no command to run");
    std::vector<char*> argv = c_argv(command);
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, and looks up a name without
    // a slash in PATH.
    const int failure = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failure != 0)
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(failure));
    int status = 0;
    // A signal handled here can interrupt the wait with EINTR while the child still runs, so the
    // wait is repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + command[0] + ": " +
                                     std::strerror(errno));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    throw std::runtime_error("command \"" + join(command, " ") + "\" was ended by signal " +
                             std::to_string(WTERMSIG(status)));
}

std::vector<std::string> program_arguments()
{
    // The kernel keeps argv as it was passed: each argument ends with a NUL.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    // For the five bytes a NUL b c NUL, `start` goes 0, 2, 5 and yields "a" and "bc"; an empty
    // argument is kept as an empty string.
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::string restart_program(const std::vector<std::string>& args)
{
    if (args.empty())
        return "cannot start the program again: its arguments are unknown";
    // A successful execv never returns and keeps the environment, which is how RESTART_MARK
    // reaches the new start.
    std::vector<char*> argv = c_argv(args);
    ::execv("/proc/self/exe", argv.data());
    return std::string("cannot start the program again: ") + std::strerror(errno);
}

void _bootstrap(const BootstrapEnv& env)
{
    // Read before the variable is removed; its presence counts, not its value.
    const bool restarted = std::getenv(RESTART_MARK) != nullptr;
    // The mark is for this start only; the viewer's own children never see it.
    ::unsetenv(RESTART_MARK);

    const std::vector<std::string> missing = missing_packages(env);
    if (missing.empty())
        return;

    // `env.exit` may return when a test supplies it, so callers must leave the function themselves
    // after `fail`.
    const auto fail = [&env](const std::string& error) {
        env.err << "[Critical] Bootstrap failed: " << error << '\n' << std::flush;
        env.exit(1);
    };

    if (restarted) {
        fail("still missing after installation: " + join(missing, ", "));
        return;
    }

    env.out << "[Bootstrap] Installing: " << quoted_list(missing) << '\n' << std::flush;

    const std::vector<std::string> command = installer_command(missing, env.as_root);
    std::string error;
    try {
        const int status = env.run_installer(command);
        // A nonzero status and an exception both end up in `error`; empty means success.
        if (status != 0)
            error = "command \"" + join(command, " ") + "\" ended with exit status " +
                    std::to_string(status);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) {
        fail(error);
        return;
    }

    ::setenv(RESTART_MARK, "1", 1);
    // Coming back at all means the restart failed, so `fail` follows without a test.
    error = env.restart(env.args);
    ::unsetenv(RESTART_MARK);
    fail(error);
}

void _bootstrap()
{
    _bootstrap(BootstrapEnv{
        .components = component_table(),
        .library_loads = library_loads,
        .as_root = ::geteuid() == 0,
        .run_installer = run_child_process,
        .args = program_arguments(),
        .restart = restart_program,
        .exit = [](int status) { std::exit(status); },
        .out = std::cout,
        .err = std::cerr,
    });
}

}  // namespace tavrel
