#pragma once

// How the scan client and the worker template (a worker program started
// with TEMPLATE_OPTION) talk, on a SOCK_SEQPACKET socket in the template's
// WORKER_FD slot:
//
//   client → template: one byte, FORK_LOADED or FORK_AT_ONCE, carrying with
//     SCM_RIGHTS the new worker's end of its socket and, when there is one,
//     the descriptor its standard error goes to (sanitizer_build.h);
//   template → client: one ForkReply.
//
// The forked worker is the client's own child (clone's CLONE_PARENT), as a
// spawned one is: the client waits for it, kills it, and it dies with the
// client. Nothing else travels on this socket.

#include <cstdint>

namespace tavrel::worker_template {

inline constexpr const char* TEMPLATE_OPTION = "--template";
// A worker forked once the template has loaded everything it loads (it
// waits for that), or at once, with what is loaded so far: for a
// supervisor that has no worker yet and a file to read now, whose first
// worker should not wait for libraries the file may never need.
inline constexpr char FORK_LOADED = 'l';
inline constexpr char FORK_AT_ONCE = 'n';

struct ForkReply {
    std::int32_t pid = -1;    // the new worker, or -1
    std::int32_t error = 0;   // errno when there is none
};

}  // namespace tavrel::worker_template
