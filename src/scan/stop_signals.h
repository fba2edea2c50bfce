#pragma once

#include "scan/unique_fd.h"

namespace tavrel {

// Holds back the signals that end a front end (interrupt, termination,
// hang-up, a broken output pipe) and hands them over through a descriptor
// instead, so that the front end can stop its workers first and then end the
// way the signal would have ended it. A write to a closed pipe then fails
// with EPIPE instead of killing the process.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int fd() const { return fd_.get(); }
    // The first signal waiting, or 0; never blocks.
    int pending() const;
    // Ends the process as `signal` would have, its default action restored.
    [[noreturn]] static void end_by(int signal);

private:
    UniqueFd fd_;
};

}  // namespace tavrel
