#include "scan/worker_template.h"

#include "scan/sanitizer_build.h"
#include "scan/worker_template_protocol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

namespace tavrel {

namespace {

namespace wt = worker_template;

// A template that has failed this many times in a row is given up on.
constexpr unsigned MAX_FAILURES = 2;
// How long a fork may take, the template's loading included for a request
// made before it is done: far beyond what either takes on a busy machine; a
// template that takes longer is stuck, and is replaced.
constexpr int REPLY_TIMEOUT_MS = 20000;

bool send_request(int control, int socket, int error_log)
{
    char kind = wt::FORK_REQUEST;
    iovec byte{&kind, 1};
    const int fds[2] = {socket, error_log};
    const std::size_t count = error_log >= 0 ? 2 : 1;
    alignas(cmsghdr) char buffer[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &byte;
    message.msg_iovlen = 1;
    message.msg_control = buffer;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
    ssize_t n;
    do
        n = ::sendmsg(control, &message, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

}  // namespace

WorkerTemplate::WorkerTemplate(WorkerArguments arguments) : arguments_(std::move(arguments))
{
    arguments_.template_mode = true;
}

WorkerTemplate::~WorkerTemplate()
{
    stop();
}

void WorkerTemplate::kill() const
{
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
}

bool WorkerTemplate::usable() const
{
    return failures_ < MAX_FAILURES;
}

void WorkerTemplate::start()
{
    if (pid_ > 0 || !usable())
        return;
    int pair[2];
    // Datagrams in order: one request, one reply, never run together.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        ++failures_;
        return;
    }
    UniqueFd mine(pair[0]);
    const UniqueFd theirs(pair[1]);
    const UniqueFd error_log = sanitizer_build::open_worker_stderr();
    std::string error;
    const pid_t pid = spawn_worker_program(arguments_, theirs.get(), error_log.get(), error);
    if (pid < 0) {
        ++failures_;
        return;
    }
    pid_ = pid;
    control_ = std::move(mine);
    ready_ = false;
}

void WorkerTemplate::stop()
{
    control_.reset();
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// The reply to the request just sent, READY being taken on the way.
bool WorkerTemplate::receive_reply(wt::ForkReply& reply)
{
    while (true) {
        pollfd ready{control_.get(), POLLIN, 0};
        int polled;
        do
            polled = ::poll(&ready, 1, REPLY_TIMEOUT_MS);
        while (polled < 0 && errno == EINTR);
        if (polled <= 0)
            return false;
        char datagram[sizeof reply];
        ssize_t n;
        do
            n = ::recv(control_.get(), datagram, sizeof datagram, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n == 1 && datagram[0] == wt::READY) {
            ready_ = true;
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof reply))
            return false;
        std::memcpy(&reply, datagram, sizeof reply);
        return true;
    }
}

bool WorkerTemplate::request(int socket, int error_log, pid_t& worker)
{
    wt::ForkReply reply;
    if (!send_request(control_.get(), socket, error_log) || !receive_reply(reply))
        return false;
    worker = reply.pid;
    return reply.pid > 0;
}

bool WorkerTemplate::loaded()
{
    if (ready_ || !control_)
        return ready_;
    char byte = 0;
    ssize_t n;
    do
        n = ::recv(control_.get(), &byte, 1, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    ready_ = n == 1 && byte == wt::READY;
    return ready_;
}

pid_t WorkerTemplate::fork_worker(int socket, int error_log)
{
    // A template that died since its last fork is started again at once;
    // one that fails again is left alone.
    while (usable()) {
        start();
        if (pid_ <= 0)
            continue;  // start() counted the failure
        pid_t worker = -1;
        if (request(socket, error_log, worker)) {
            failures_ = 0;
            return worker;
        }
        ++failures_;
        stop();
    }
    return -1;
}

}  // namespace tavrel
