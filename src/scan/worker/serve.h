#pragma once

#include "scan/worker/confinement.h"

#include <chrono>

namespace tavrel {

// Answers requests on the worker's socket until the supervisor closes it.
// `library_budget` is how long a library on a thread of its own (MediaInfo)
// may take over one file.
int serve_requests(const Confinement& confinement, std::chrono::milliseconds library_budget);

}  // namespace tavrel
