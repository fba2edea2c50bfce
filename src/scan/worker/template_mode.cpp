#include "scan/worker/template_mode.h"

#include "scan/protocol.h"
#include "scan/worker/preload.h"
#include "scan/worker_template_protocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <linux/sched.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrel {

namespace {

namespace proto = scan_protocol;
namespace wt = worker_template;

// The threads of this process; 0 when that cannot be told.
std::size_t running_threads()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(tasks);
    return count;
}

// Where the C library keeps the calling thread's id, which its fork() has
// the kernel rewrite in the child; found through the description the
// library publishes for debuggers, and trusted only when it holds this
// thread's id. None: the child keeps the template's id there, which only
// a few calls on the main thread itself (its CPU affinity, its scheduling)
// would use.
pid_t* thread_id_slot()
{
    const auto* field = static_cast<const std::uint32_t*>(::dlsym(RTLD_DEFAULT, "_thread_db_pthread_tid"));
    // {size in bits, count, offset}
    if (!field || field[0] != 8 * sizeof(pid_t) || field[1] != 1)
        return nullptr;
    auto* slot = reinterpret_cast<pid_t*>(reinterpret_cast<char*>(::pthread_self()) + field[2]);
    return *slot == ::gettid() ? slot : nullptr;
}

// A child of the template's parent, not of the template: the supervisor
// waits for it and kills it as it does a worker it started itself, and its
// parent-death signal follows the supervisor. fork() has no such flag, so
// the system call is made directly; the template runs one thread and holds
// no lock, which is all the C library's fork would have seen to besides
// the thread id.
pid_t clone_beside_template()
{
    pid_t* const thread_id = thread_id_slot();
    const std::uint64_t set_thread_id = thread_id ? CLONE_CHILD_SETTID : 0;
    clone_args args{};
    args.flags = CLONE_PARENT | set_thread_id;
    args.child_tid = reinterpret_cast<std::uintptr_t>(thread_id);
    args.exit_signal = 0;  // with CLONE_PARENT, the template's own: SIGCHLD
    long pid = ::syscall(SYS_clone3, &args, sizeof args);
#if defined(__x86_64__) || defined(__aarch64__)
    // Older kernels, and container filters that refuse clone3 with ENOSYS.
    if (pid < 0 && errno == ENOSYS)
        pid = ::syscall(SYS_clone, CLONE_PARENT | set_thread_id | SIGCHLD, nullptr, nullptr, thread_id, nullptr);
#endif
    return static_cast<pid_t>(pid);
}

// The forked worker's descriptors, as a spawned worker has them: the
// template's /dev/null as input and output, `error_log` (or /dev/null) as
// standard error, its own socket in the supervisor's slot, nothing else.
void take_worker_descriptors(int socket, int error_log)
{
    if (::dup2(socket, proto::WORKER_FD) < 0 || ::dup2(error_log >= 0 ? error_log : 0, 2) < 0)
        ::_exit(proto::EXIT_UNCONFINED);
    (void)::close_range(proto::WORKER_FD + 1, ~0U, 0);
}

struct Request {
    char kind = 0;
    int socket = -1;
    int error_log = -1;
    bool ended = false;  // the supervisor is gone
};

Request receive_request()
{
    Request request;
    iovec byte{&request.kind, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &byte;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = ::recvmsg(proto::WORKER_FD, &message, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    request.ended = n <= 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        int fds[2] = {-1, -1};
        std::memcpy(fds, CMSG_DATA(header), std::min<std::size_t>(count, 2) * sizeof(int));
        request.socket = fds[0];
        request.error_log = count > 1 ? fds[1] : -1;
    }
    return request;
}

// Forks a worker for `request` and answers the supervisor; true in the
// worker, where the template's descriptors are gone.
bool fork_for(const Request& request)
{
    wt::ForkReply reply;
    if (request.kind != wt::FORK_REQUEST || request.socket < 0) {
        reply.error = EINVAL;
    } else if (running_threads() != 1) {
        // A thread would be missing from every child, with whatever it
        // held; the supervisor starts the worker on its own instead.
        reply.error = EDEADLK;
    } else {
        // No handler of the template's may run in the child before it is
        // set up.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
        const pid_t pid = clone_beside_template();
        const int error = errno;
        if (pid == 0) {
            take_worker_descriptors(request.socket, request.error_log);
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
            return true;
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        reply.pid = pid;
        reply.error = pid < 0 ? error : 0;
    }
    if (request.socket >= 0)
        ::close(request.socket);
    if (request.error_log >= 0)
        ::close(request.error_log);
    if (::send(proto::WORKER_FD, &reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply))
        ::_exit(0);
    return false;
}

Request next_request()
{
    Request request = receive_request();
    if (request.ended)
        ::_exit(0);  // not through exit handlers: the libraries stay as they are
    return request;
}

}  // namespace

void serve_as_template()
{
    preload_libraries();
    // What loading freed goes back before the workers are forked, so that
    // none starts with a copy of it.
    ::malloc_trim(0);
    if (::send(proto::WORKER_FD, &wt::READY, 1, MSG_NOSIGNAL) != 1)
        ::_exit(0);
    while (!fork_for(next_request())) {
    }
}

}  // namespace tavrel
