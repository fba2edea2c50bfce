#pragma once

#include <cstdint>

namespace tavrel {

struct Confinement {
    long landlock_abi = 0;  // 0: the kernel has no Landlock
    bool landlock = false;  // no writes, no programs started, by path
    bool landlock_net = false;  // no TCP connections or binds
    bool seccomp = false;   // no sockets, no io_uring, no programs started, by system call
    bool capabilities_dropped = false;  // none kept but reading, none to hand on
};

// Closes every descriptor above the supervisor's socket. First thing in the
// worker, before any library opens one of its own.
void close_inherited_descriptors();

// Drops, for the whole process and for good, what reading files never needs:
// writing or creating anything, starting programs, the network, io_uring,
// every capability but reading, core dumps, and address space beyond
// `memory_limit`. Takes what the kernel offers;
// throws only when the system-call filter cannot be installed.
Confinement confine_worker(std::uint64_t memory_limit);

}  // namespace tavrel
