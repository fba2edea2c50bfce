#pragma once

#include <sys/types.h>

namespace tavrel {

// The worker template: loads the libraries every worker needs
// (preload.h), then forks a worker for each request of its supervisor
// (worker_template_protocol.h) until the supervisor closes its socket.
// Returns only in a forked worker, with its standard descriptors and its
// socket (WORKER_FD) in place and nothing else of the template's open; the
// caller goes on as a worker that was started on its own, and confines
// itself the same way before it reads anything. In the template it ends
// the process.
void serve_as_template();

}  // namespace tavrel
