/*
 * Blocks a fixed set of signals in the process mask and reads them back through a non-blocking
 * signalfd. One helper builds the set, so the mask, the descriptor and the destructor's unblocking
 * always cover the same signals.
 */
#include "scan/stop_signals.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <cstring>
#include <sys/signalfd.h>

namespace tavrel {

namespace {

sigset_t stop_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&set, signal);
    return set;
}

}  // namespace

StopSignals::StopSignals()
{
    const sigset_t set = stop_set();
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        throw std::runtime_error(std::string("cannot block signals: ") + std::strerror(errno));
    fd_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd_)
        throw std::runtime_error(std::string("cannot watch signals: ") + std::strerror(errno));
}

StopSignals::~StopSignals()
{
    // A signal still waiting unread is delivered as soon as the mask lifts.
    const sigset_t set = stop_set();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int StopSignals::pending() const
{
    signalfd_siginfo info{};
    if (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        return static_cast<int>(info.ssi_signo);
    // Nothing waiting makes the read fail at once, which counts as no signal.
    return 0;
}

void StopSignals::end_by(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // Reached only if the raise did not end the process; SIGINT (2) then gives status 130.
    std::_Exit(128 + signal);
}

}  // namespace tavrel
