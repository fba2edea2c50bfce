#pragma once

// The supervisor's end of the worker template: one process of the worker
// program that has loaded the readers' libraries once and forks workers
// that share them (worker/template_mode.h), so that a worker starts in a
// fork's time instead of a program's, and its libraries' pages stay shared.
// A template that dies or does not answer is started again; after it has
// failed twice in a row, or where it cannot fork safely, fork_worker says
// so every time and the caller starts its workers on their own.

#include "scan/unique_fd.h"
#include "scan/worker_launch.h"
#include "scan/worker_template_protocol.h"

#include <sys/types.h>

namespace tavrel {

class WorkerTemplate {
public:
    explicit WorkerTemplate(WorkerArguments arguments);
    ~WorkerTemplate();
    WorkerTemplate(const WorkerTemplate&) = delete;
    WorkerTemplate& operator=(const WorkerTemplate&) = delete;

    // Starts the template now, so that it loads while the caller goes on.
    void start();
    // A new worker with `socket` as its WORKER_FD and `error_log` (when
    // there is one) as its standard error, a child of this process like a
    // spawned one; -1 when the template could not make it.
    // A request made while the template still loads waits for it.
    pid_t fork_worker(int socket, int error_log);
    // Whether the template has loaded what it loads and forks at once.
    bool loaded();
    // Ends the template without waiting for it; its end is waited for when
    // it is started again or this object goes.
    void kill() const;
    // The running template, -1 when there is none.
    pid_t pid() const { return pid_; }

private:
    bool usable() const;
    void stop();
    bool request(int socket, int error_log, pid_t& worker);
    bool receive_reply(worker_template::ForkReply& reply);

    WorkerArguments arguments_;
    pid_t pid_ = -1;
    UniqueFd control_;
    unsigned failures_ = 0;  // in a row
    bool ready_ = false;     // the running template has said READY
};

}  // namespace tavrel
