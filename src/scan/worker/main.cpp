// tavrel-scan-worker: one long-lived, confined process that reads the files
// its supervisor (scan_client.h) hands it, one at a time, and answers each
// with the command line's JSON (protocol.h). Started by the supervisor only,
// either on its own or forked by the worker template, this same program
// started with --template (template_mode.h).

#include "readers/media_info.h"
#include "scan/protocol.h"
#include "scan/worker/confinement.h"
#include "scan/worker/serve.h"
#include "scan/worker/template_mode.h"
#include "scan/worker_template_protocol.h"

#include <QtGlobal>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Whether the address space is at its limit: a crash right after an
// allocation failed is the memory limit's doing, not the file's.
bool out_of_address_space()
{
    constexpr std::size_t PROBE = 16u << 20;
    void* probe = ::mmap(nullptr, PROBE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED)
        return errno == ENOMEM;
    ::munmap(probe, PROBE);
    return false;
}

// A crash on MediaInfo's parsing thread is the library's, whatever else the
// worker was reading meanwhile: the supervisor is told, so that it can read
// the file again without it. Only what is safe in a signal handler: the
// thread's name and one write.
void tell_crashed_library()
{
    char name[16] = {};
    if (::prctl(PR_GET_NAME, name) != 0 || tavrel::MEDIA_THREAD_NAME != name)
        return;
    constexpr std::string_view line = "{\"library_crashed\":\"MediaInfo\"}\n";
    [[maybe_unused]] const ssize_t sent =
        ::send(tavrel::scan_protocol::WORKER_FD, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void on_fatal_signal(int signal)
{
    if (out_of_address_space())
        ::_exit(tavrel::scan_protocol::EXIT_OUT_OF_MEMORY);
    tell_crashed_library();
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void on_terminate()
{
    if (const std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            ::_exit(tavrel::scan_protocol::EXIT_OUT_OF_MEMORY);
        } catch (...) {
        }
    }
    std::abort();
}

// `alternate` must live as long as the process: a stack overflow still
// finds a stack to run the handler on.
void install_crash_handlers(std::vector<char>& alternate)
{
    std::set_terminate(on_terminate);
    stack_t stack{};
    stack.ss_sp = alternate.data();
    stack.ss_size = alternate.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT})
        ::sigaction(signal, &action, nullptr);
}

// Ends with its supervisor, however that ends; a supervisor gone before
// this is called is caught by the parent test.
bool bound_to_supervisor(long parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return parent > 0 && ::getppid() == parent;
}

void silence_qt()
{
    // The answers are the only output; library chatter goes nowhere.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// Blocks of 4 MiB and more get maps of their own, given back whole when
// freed. glibc otherwise raises that bound by itself each time such a block
// is freed, up to 32 MiB, after which the large buffers of one file stay in
// the heap among smaller blocks still in use, where an idle worker's trim
// cannot give them back: after an import of 3 000 files, 15 idle workers
// kept about 295 MB of their own so, and about 140 MB with the bounds
// below (bench/limit.sh). A smaller bound costs time: at 1 MiB, the files
// that take 1 to 4 MiB at a time mapped and faulted in fresh memory for
// every block, and the import took twice as long.
void keep_large_blocks_out_of_the_heap()
{
    constexpr int OWN_MAP_FROM = 4 << 20;
    ::mallopt(M_MMAP_THRESHOLD, OWN_MAP_FROM);
    // Fixing one bound fixes the other at 128 KiB, and a heap given back
    // above that between two files is faulted in again by the next; twice
    // the first is what glibc pairs with it.
    ::mallopt(M_TRIM_THRESHOLD, 2 * OWN_MAP_FROM);
}

}  // namespace

int main(int argc, char** argv)
{
    tavrel::close_inherited_descriptors();
    std::uint64_t memory_limit = 2ULL << 30;
    long parent = -1;
    long long library_budget_ms = 10000;
    bool template_mode = false;
    keep_large_blocks_out_of_the_heap();
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == tavrel::worker_template::TEMPLATE_OPTION) {
            template_mode = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (option == "--memory-limit")
            memory_limit = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--parent")
            parent = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--library-budget-ms")
            library_budget_ms = std::strtoll(argv[i + 1], nullptr, 10);
        ++i;
    }
    if (template_mode) {
        if (!bound_to_supervisor(parent))
            return 1;
        silence_qt();
        // Returns in each worker it forks, a sibling of the template: from
        // here on that worker goes the way of a spawned one.
        tavrel::serve_as_template();
    }
    if (!bound_to_supervisor(parent))
        return 1;
    std::vector<char> alternate_stack(64 * 1024);
    install_crash_handlers(alternate_stack);
    silence_qt();
    tavrel::Confinement confinement;
    try {
        confinement = tavrel::confine_worker(memory_limit);
    } catch (const std::exception&) {
        return tavrel::scan_protocol::EXIT_UNCONFINED;  // unconfined, it reads nothing
    }
    return tavrel::serve_requests(confinement, tavrel::worker_test_hook(),
                                  std::chrono::milliseconds(library_budget_ms));
}
