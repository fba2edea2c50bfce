#include "scan/worker/confinement.h"

#include "core/landlock.h"

#include "scan/protocol.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <seccomp.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A worker started by root would otherwise hold every capability. Reading
// is its whole job, so it keeps the one that lets root read any file and
// search any folder (results stay what root itself would see); nothing
// else, nothing to hand on, and no way to win any back.
void drop_capabilities(Confinement& done)
{
    for (unsigned long capability = 0; capability < 64; ++capability)
        // EINVAL past the kernel's last capability; EPERM for a user who
        // has none to drop.
        (void)::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        fail("cannot clear the ambient capabilities");
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) != 0)
        fail("cannot read the capabilities");
    const unsigned kept_bit = 1u << CAP_DAC_READ_SEARCH;  // in the first word
    const unsigned kept = sets[0].permitted & kept_bit;
    for (auto& set : sets)
        set = {};
    sets[0].effective = kept;
    sets[0].permitted = kept;
    if (::syscall(SYS_capset, &header, sets) != 0)
        fail("cannot drop the capabilities");
    done.capabilities_dropped = true;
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
    // An io_uring ring makes sockets, connects and opens without the system
    // calls above ever being made, so no ring is ever set up. ENOSYS is what
    // a library that can do without io_uring tests for before it falls back.
    for (const int call : {SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register)})
        failed |= ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0);
    if (failed == 0)
        failed = ::seccomp_load(filter);
    ::seccomp_release(filter);
    if (failed != 0)
        throw std::runtime_error(std::string("cannot install the system-call filter: ") + std::strerror(-failed));
    done.seccomp = true;
}

}  // namespace

void close_inherited_descriptors()
{
    // Whatever the parent left open without close-on-exec (a caller's files,
    // the window's sockets and pipes) is no business of a worker's: only the
    // standard three, all /dev/null, and the supervisor's socket stay.
    static_assert(scan_protocol::WORKER_FD == 3, "the descriptors kept are 0 to 3");
    (void)::close_range(scan_protocol::WORKER_FD + 1, ~0U, 0);
}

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
    drop_capabilities(done);
    restrict_paths(done);
    filter_system_calls(done);
    return done;
}

}  // namespace tavrel
