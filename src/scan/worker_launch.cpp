#include "scan/worker_launch.h"

#include "scan/protocol.h"
#include "scan/worker_template_protocol.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tavrel {

namespace {

// The worker's environment: of the caller's, only what decides how the
// engines' results come out (the time zone the File group's dates are shown
// in, the locale, where fontconfig finds the user's fonts for a drawn SVG).
// Nothing else a caller keeps there (tokens, LD_PRELOAD, anything a library
// reads to change its ways) reaches a process that reads hostile files.
std::vector<std::string> worker_environment(char** from)
{
    static constexpr std::string_view KEPT[] = {
        "TZ", "LANG", "LANGUAGE", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
        "XDG_DATA_DIRS", "XDG_CACHE_HOME", "FONTCONFIG_FILE", "FONTCONFIG_PATH",
    };
    std::vector<std::string> kept;
    for (char** entry = from; entry && *entry; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        if (name.size() == text.size())
            continue;
        if (name.starts_with("LC_") || std::find(std::begin(KEPT), std::end(KEPT), name) != std::end(KEPT))
            kept.emplace_back(text);
    }
    return kept;
}

// The spawned worker's descriptors: the standard three on /dev/null, the
// supervisor's socket, and nothing else of this process, whatever it holds
// without close-on-exec. (The worker closes the rest once more itself.)
// `error_log`, when there is one (sanitizer_build.h), is its standard error.
void set_worker_descriptors(posix_spawn_file_actions_t& actions, int socket, int error_log)
{
    // Libraries talk on the console; a worker's console is nowhere, and its
    // answers travel on a descriptor no library writes to by accident.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, error_log >= 0 ? error_log : 0, 2);
    posix_spawn_file_actions_adddup2(&actions, socket, scan_protocol::WORKER_FD);
    posix_spawn_file_actions_addclosefrom_np(&actions, scan_protocol::WORKER_FD + 1);
}

}  // namespace

pid_t spawn_worker_program(const WorkerArguments& arguments, int socket, int error_log, std::string& error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    set_worker_descriptors(actions, socket, error_log);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = arguments.program;
    std::string limit = std::to_string(arguments.memory_limit);
    std::string parent = std::to_string(::getpid());
    std::string library_budget = std::to_string(arguments.library_budget.count());
    char arg_limit[] = "--memory-limit";
    char arg_parent[] = "--parent";
    char arg_library_budget[] = "--library-budget-ms";
    std::string arg_template = worker_template::TEMPLATE_OPTION;
    std::vector<char*> argv = {program.data(), arg_limit,          limit.data(),         arg_parent,
                               parent.data(),  arg_library_budget, library_budget.data()};
    if (arguments.template_mode)
        argv.push_back(arg_template.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = worker_environment(environ);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = std::strerror(spawned);
        return -1;
    }
    return pid;
}

}  // namespace tavrel
