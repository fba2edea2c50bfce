#include "scan/worker/confinement.h"

#include "core/landlock.h"
#include "scan/sanitizer_build.h"

#include <cerrno>
#include <seccomp.h>
#include <stdexcept>
#include <string>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrel {

namespace {

// Reading stays allowed everywhere; every right that changes the file system
// or starts a program is handled and granted nowhere.
void restrict_paths(Confinement& done)
{
    const LandlockOutcome outcome = restrict_this_thread({.deny_reading = false, .scope_signals = true});
    done.landlock_abi = outcome.abi;
    done.landlock = outcome.paths;
    done.landlock_net = outcome.network;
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
    if (sanitizer_build::LIMIT_ADDRESS_SPACE && ::setrlimit(RLIMIT_AS, &memory) != 0)
        throw std::runtime_error(std::string("cannot limit memory: ") + std::strerror(errno));
    // Both filters need it, and it keeps a set-user-ID program from lifting them.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        throw std::runtime_error(std::string("cannot drop privileges: ") + std::strerror(errno));
    restrict_paths(done);
    filter_system_calls(done);
    return done;
}

}  // namespace tavrel
