#pragma once

#include "core/file_context.h"
#include "scan/worker/confinement.h"

#include <chrono>
#include <string>

namespace tavrel {

// What a test build of the worker does besides reading (make itself hang,
// crash, or try what its confinement forbids), chosen by a file's name.
// Called for every file before it is read; true when it wrote the answer's
// metadata object into `metadata` instead, and the file is not read.
// The worker that ships has none (no_test_hooks.cpp).
using TestHook = bool (*)(const std::string& path, const Confinement& confinement, FileContext& context,
                          std::string& metadata);
TestHook worker_test_hook();

// Answers requests on the worker's socket until the supervisor closes it.
// `library_budget` is how long a library on a thread of its own (MediaInfo)
// may take over one file.
int serve_requests(const Confinement& confinement, TestHook hook, std::chrono::milliseconds library_budget);

}  // namespace tavrel
