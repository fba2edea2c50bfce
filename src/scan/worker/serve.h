#pragma once

#include "scan/worker/confinement.h"

namespace tavrel {

// Answers requests on the worker's socket until the supervisor closes it.
int serve_requests(const Confinement& confinement);

}  // namespace tavrel
