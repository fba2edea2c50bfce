#include "scan/worker/confinement.h"

#include <cerrno>
#include <cstddef>
#include <linux/landlock.h>
#include <seccomp.h>
#include <stdexcept>
#include <string>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrel {

namespace {

// The ruleset attribute as newer kernels know it; Debian's headers stop at
// the file-system rights, and the kernel takes the prefix it understands.
struct RulesetAttr {
    std::uint64_t handled_access_fs;
    std::uint64_t handled_access_net;
    std::uint64_t scoped;
};

constexpr std::uint64_t FS_EXECUTE = 1ULL << 0;
constexpr std::uint64_t FS_WRITE_FILE = 1ULL << 1;
// Bits 4 to 12: removing and making every kind of entry.
constexpr std::uint64_t FS_REMOVE_AND_MAKE = ((1ULL << 13) - 1) & ~((1ULL << 4) - 1);
constexpr std::uint64_t FS_REFER = 1ULL << 13;
constexpr std::uint64_t FS_TRUNCATE = 1ULL << 14;
constexpr std::uint64_t NET_BIND_TCP = 1ULL << 0;
constexpr std::uint64_t NET_CONNECT_TCP = 1ULL << 1;
constexpr std::uint64_t SCOPE_ABSTRACT_UNIX_SOCKET = 1ULL << 0;
constexpr std::uint64_t SCOPE_SIGNAL = 1ULL << 1;

// Reading stays allowed everywhere; every right that changes the file system
// or starts a program is handled and granted nowhere.
void restrict_paths(Confinement& done)
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return;
    done.landlock_abi = abi;
    RulesetAttr attr{};
    attr.handled_access_fs = FS_EXECUTE | FS_WRITE_FILE | FS_REMOVE_AND_MAKE;
    if (abi >= 2)
        attr.handled_access_fs |= FS_REFER;
    if (abi >= 3)
        attr.handled_access_fs |= FS_TRUNCATE;
    std::size_t size = sizeof attr.handled_access_fs;
    if (abi >= 4) {
        attr.handled_access_net = NET_BIND_TCP | NET_CONNECT_TCP;
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 6) {
        attr.scoped = SCOPE_ABSTRACT_UNIX_SOCKET | SCOPE_SIGNAL;
        size = sizeof attr;
    }
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, size, 0);
    if (ruleset < 0)
        return;
    const bool restricted = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(static_cast<int>(ruleset));
    done.landlock = restricted;
    done.landlock_net = restricted && abi >= 4;
}

// Refused with EACCES rather than killed: a library that tries gets an
// error it already handles, and the file still gets its report.
void filter_system_calls(Confinement& done)
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        throw std::runtime_error("cannot create the system-call filter");
    int failed = 0;
    for (const int call : {SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(socket), SCMP_SYS(connect),
                           SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4),
                           SCMP_SYS(ptrace), SCMP_SYS(process_vm_writev)})
        failed |= ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0);
    if (failed == 0)
        failed = ::seccomp_load(filter);
    ::seccomp_release(filter);
    if (failed != 0)
        throw std::runtime_error(std::string("cannot install the system-call filter: ") + std::strerror(-failed));
    done.seccomp = true;
}

}  // namespace

Confinement confine_worker(std::uint64_t memory_limit)
{
    Confinement done;
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const rlimit memory{memory_limit, memory_limit};
    if (::setrlimit(RLIMIT_AS, &memory) != 0)
        throw std::runtime_error(std::string("cannot limit memory: ") + std::strerror(errno));
    // Both filters need it, and it keeps a set-user-ID program from lifting them.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        throw std::runtime_error(std::string("cannot drop privileges: ") + std::strerror(errno));
    restrict_paths(done);
    filter_system_calls(done);
    return done;
}

}  // namespace tavrel
