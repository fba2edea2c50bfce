#pragma once

// How the scan client and the worker template (a worker program started
// with TEMPLATE_OPTION) talk, on a SOCK_SEQPACKET socket in the template's
// WORKER_FD slot:
//
//   template → client: READY, one byte, once it has loaded what it loads;
//   client → template: one byte, FORK_REQUEST, carrying with SCM_RIGHTS the
//     new worker's end of its socket and, when there is one, the descriptor
//     its standard error goes to (sanitizer_build.h); a request sent before
//     READY waits for the loading to end;
//   template → client: one ForkReply per request.
//
// The forked worker is the client's own child (clone's CLONE_PARENT), as a
// spawned one is: the client waits for it, kills it, and it dies with the
// client. Nothing else travels on this socket.

#include <cstdint>

namespace tavrel::worker_template {

inline constexpr const char* TEMPLATE_OPTION = "--template";
inline constexpr char READY = 'r';
inline constexpr char FORK_REQUEST = 'f';

struct ForkReply {
    std::int32_t pid = -1;    // the new worker, or -1
    std::int32_t error = 0;   // errno when there is none
};

}  // namespace tavrel::worker_template
