#pragma once

// What a build with the sanitizers (cmake -DTAVREL_SANITIZE=address,undefined,
// scripts/sanitize.sh) changes about the scan workers, decided here; the
// worker's own AddressSanitizer defaults are in worker/sanitizer_options.cpp.

#include "scan/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <sys/types.h>

namespace tavrel::sanitizer_build {

// AddressSanitizer reserves terabytes of address space for its shadow before
// main runs, so a limit on the address space would stop every worker at its
// first allocation. Under it the supervisor bounds each worker's resident
// memory instead, looking every RESIDENT_CHECK_INTERVAL while it reads a
// file, and stops one above the limit as if it had run out of memory.
#ifdef TAVREL_SANITIZE_ADDRESS
inline constexpr bool LIMIT_ADDRESS_SPACE = false;
#else
inline constexpr bool LIMIT_ADDRESS_SPACE = true;
#endif
inline constexpr std::chrono::milliseconds RESIDENT_CHECK_INTERVAL{10};

// Whether `pid` holds more than `limit` bytes of resident memory; false when
// that cannot be read (the process is gone).
bool resident_memory_above(pid_t pid, std::uint64_t limit);

// A new worker's standard error. Normally none: the caller sends it to
// /dev/null with the rest of the worker's console. In a sanitizer build, a
// file of its own in the build's log folder, where a sanitizer's report of
// a fault in the worker is kept for the test run to find.
UniqueFd open_worker_stderr();

}  // namespace tavrel::sanitizer_build
