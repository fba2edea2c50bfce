/*
 * Reads a process's resident memory from /proc, and gives a new worker its own log file when a log
 * folder is compiled in.
 */
#include "scan/sanitizer_build.h"

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tavrel::sanitizer_build {

bool resident_memory_above(pid_t pid, std::uint64_t limit)
{
    // statm: total size, then resident size, in pages.
    const std::string path = "/proc/" + std::to_string(pid) + "/statm";
    std::FILE* statm = std::fopen(path.c_str(), "re");
    if (!statm)
        return false;
    unsigned long long total = 0;
    unsigned long long resident = 0;
    const bool read = std::fscanf(statm, "%llu %llu", &total, &resident) == 2;
    std::fclose(statm);
    const long page = ::sysconf(_SC_PAGESIZE);
    // Pages become bytes first: 256 pages of 4096 are 1048576, which a limit of 1048576 still
    // allows.
    return read && page > 0 && resident * static_cast<unsigned long long>(page) > limit;
}

UniqueFd open_worker_stderr()
{
#ifdef TAVREL_SANITIZER_LOG_DIR
    std::string path = TAVREL_SANITIZER_LOG_DIR "/scan-worker-XXXXXX.log";
    // 4 is the length of ".log", kept while mkostemps overwrites the Xs in `path` itself.
    return UniqueFd(::mkostemps(path.data(), 4, O_CLOEXEC | O_APPEND));
#else
    return {};
#endif
}

}  // namespace tavrel::sanitizer_build
