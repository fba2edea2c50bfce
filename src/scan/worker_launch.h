#pragma once

// Starting the worker program (tavrel-scan-worker) from the supervisor:
// what it is given and what it inherits, the same for a worker and for the
// worker template (worker_template.h).

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tavrel {

struct WorkerArguments {
    std::string program;
    std::uint64_t memory_limit = 0;
    std::chrono::milliseconds library_budget{0};
    bool template_mode = false;  // the template, which forks the workers
};

// Starts `arguments.program` with `socket` as its WORKER_FD, /dev/null as
// its standard input and output, `error_log` as its standard error (when
// there is one; else /dev/null), and nothing else of this process open. Its
// environment is the part of this process's that decides how the engines'
// results come out. The new process's id, or -1 with `error` set.
pid_t spawn_worker_program(const WorkerArguments& arguments, int socket, int error_log, std::string& error);

}  // namespace tavrel
