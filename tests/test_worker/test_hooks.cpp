// The test build of the scan worker: the same program with hooks that a
// file's name switches on ("tavrel-test-hook-..."), so the tests can make a
// worker hang, crash, run out of memory, or report what its confinement
// leaves it. The worker that ships links no_test_hooks.cpp instead and has
// none of this.

#include "core/json_text.h"
#include "core/path_text.h"
#include "core/tag_map.h"
#include "scan/worker/serve.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/io_uring.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tavrel {
namespace {

constexpr std::string_view HOOK_PREFIX = "tavrel-test-hook-";

std::string errno_outcome(long result)
{
    return result < 0 ? std::string("refused: ") + std::strerror(errno) : "allowed";
}

// The capability lines of /proc/self/status, "CapEff:\t0000000000000000" and
// its kind, joined by newlines.
std::string capability_lines()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string lines;
    while (std::getline(status, line))
        if (line.starts_with("Cap"))
            lines += line + '\n';
    return lines;
}

// What each open descriptor but the listing's own refers to: "4 -> /path".
std::string open_descriptors()
{
    std::string found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return "cannot list: " + std::string(std::strerror(errno));
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir))
            continue;
        char target[4096];
        const ssize_t length = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
        found += std::string(entry->d_name) + " -> " + std::string(target, length > 0 ? std::size_t(length) : 0) + '\n';
    }
    ::closedir(dir);
    return found;
}

std::string environment_names()
{
    std::string names;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        names += std::string(text.substr(0, text.find('='))) + '\n';
    }
    return names;
}

// "probe" or "probe-PORT": tries, confined, what reading never needs, writing
// beside the file and connecting to PORT on the loopback among them.
TagMap probe_confinement(const std::string& path, std::string_view port, const Confinement& confinement)
{
    TagMap probes;
    probes.set("Probe:LandlockABI", std::to_string(confinement.landlock_abi));
    const std::string target = path.substr(0, path.rfind('/') + 1) + "written-by-worker";
    const int written = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    probes.set("Probe:Write", errno_outcome(written));
    if (written >= 0)
        ::close(written);
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    probes.set("Probe:Socket", errno_outcome(sock));
    if (sock >= 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port.empty() ? 9 : std::atoi(port.data())));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        probes.set("Probe:Connect",
                   errno_outcome(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address)));
        ::close(sock);
    }
    io_uring_params params{};
    const long ring = ::syscall(SYS_io_uring_setup, 4, &params);
    probes.set("Probe:IoUringSetup", errno_outcome(ring));
    if (ring >= 0)
        ::close(static_cast<int>(ring));
    probes.set("Probe:IoUringEnter", errno_outcome(::syscall(SYS_io_uring_enter, -1, 0, 0, 0, nullptr, 0)));
    probes.set("Probe:IoUringRegister", errno_outcome(::syscall(SYS_io_uring_register, -1, 0, nullptr, 0)));
    probes.set("Probe:Capabilities", capability_lines());
    probes.set("Probe:Descriptors", open_descriptors());
    probes.set("Probe:Environment", environment_names());
    // Were it allowed, this worker would become /bin/true and its answer
    // would never come.
    char program[] = "/bin/true";
    char* args[] = {program, nullptr};
    probes.set("Probe:Exec", errno_outcome(::execve(program, args, environ)));
    return probes;
}

// Hooks that act inside the MediaInfo step, on the library's own thread, and
// then let the file be read normally: a crash, a crash only in a worker that
// has read another file before, and a parse that never ends.
LibraryEntryHook library_hook(std::string_view name, bool read_before)
{
    if (name.starts_with("media-segv-used"))
        return read_before ? LibraryEntryHook([](std::string_view) { ::raise(SIGSEGV); }) : nullptr;
    if (name.starts_with("media-segv"))
        return [](std::string_view) { ::raise(SIGSEGV); };
    if (name.starts_with("media-loop"))
        return [](std::string_view) {
            while (true)
                asm volatile("" ::: "memory");
        };
    return nullptr;
}

bool run_hook(const std::string& path, const Confinement& confinement, FileContext& context, std::string& metadata)
{
    // Whether this worker has been handed a file before this one: the test
    // worker's one piece of state, for the hook that crashes only then.
    static bool read_before = false;
    const bool used = std::exchange(read_before, true);
    std::string_view name = base_name(path);
    if (!name.starts_with(HOOK_PREFIX))
        return false;
    name.remove_prefix(HOOK_PREFIX.size());
    if (name.starts_with("media-")) {
        context.set_library_entry_hook(library_hook(name, used));
    } else if (name.starts_with("sleep")) {
        while (true)
            ::pause();
    } else if (name.starts_with("loop")) {
        while (true)
            asm volatile("" ::: "memory");
    } else if (name.starts_with("segv")) {
        ::raise(SIGSEGV);
    } else if (name.starts_with("alloc-c")) {
        // A C library that does not check malloc's result.
        std::vector<void*> held;
        while (void* block = std::malloc(1u << 20)) {
            std::memset(block, 1, 1u << 20);
            held.push_back(block);
        }
        *static_cast<volatile char*>(nullptr) = 1;
    } else if (name.starts_with("alloc")) {
        // Outside every guard: the allocation failure ends the worker.
        std::vector<std::unique_ptr<char[]>> held;
        while (true) {
            held.emplace_back(new char[64u << 20]);
            std::memset(held.back().get(), 1, 64u << 20);
        }
    } else if (name.starts_with("probe")) {
        name.remove_prefix(5);
        const std::string port(name.starts_with('-') ? name.substr(1) : std::string_view());
        append_json_object(metadata, probe_confinement(path, port, confinement));
        return true;
    } else if (name.starts_with("slow-")) {
        // Reads the file normally after a pause of the given milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(name.data() + 5)));
    } else if (name.starts_with("progress")) {
        // Reports progress, then reads the file normally.
        for (int step = 1; step <= 3; ++step) {
            context.report_progress(step, 3, "steps");
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
    }
    return false;
}

}  // namespace

TestHook worker_test_hook() { return run_hook; }

}  // namespace tavrel
