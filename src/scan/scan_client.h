#pragma once

// The scan service: long-lived, confined worker processes that run the
// metadata engine, the integrity scan and the preview planner, one reading
// context per file, and a supervisor that hands them files.
//
// For the window (or any event loop), nothing here blocks unless asked to:
//
//     tavrel::ScanClient scans({});        // no worker starts yet, only their template
//     auto* notifier = new QSocketNotifier(scans.fd(), QSocketNotifier::Read, this);
//     connect(notifier, &QSocketNotifier::activated, this, [this] {
//         for (const tavrel::ScanEvent& event : scans.poll())
//             ...;  // event.finished: a ScanResult; else event.progress
//     });
//     // files_metadata[path] = scan_protocol::tag_map_from_json(result.metadata_json);
//     const auto id = scans.submit({path, WANT_ENGINES, ENGINES_BUDGET});
//     const auto preview_id = scans.submit({path, WANT_PREVIEW | WANT_PREVIEW_IMAGE, PREVIEW_BUDGET});
//     scans.cancel(preview_id);                              // the user moved on
//
// `fd()` turns readable whenever a worker has answered, a worker has died or
// a deadline has passed; `poll()` then reads what is there, replaces dead or
// late workers, starts queued files, and returns the events. Results come in
// the order files finish, each with the id `submit` gave; a front end that
// prints in request order (the command line) reorders them by id.
//
// A file whose worker crashed, ran out of memory or overran its budget still
// gets a whole result in the engines' own failure vocabulary (see
// failure_report.h); `failure` then names what happened. A crash on
// MediaInfo's thread, or a parse past `library_budget`, is no such failure:
// the file is read again in a fresh worker (first with the library, when
// the worker that crashed had read other files before, so that the report
// is the one the file gets alone), then without it, and the result is the
// engines' own. Destroying the client
// kills and reaps every worker; workers also die with the process that
// started them (the kernel's parent-death signal follows the thread that
// started a worker, so make and use the client on one long-lived thread, the
// GUI thread). The workers are forked from a worker template the client
// starts with it (ScanOptions::from_template), which dies with it too.
// Not thread-safe: one client per thread.

#include "scan/dispatch_queue.h"
#include "scan/expected_cost.h"
#include "scan/protocol.h"
#include "scan/unique_fd.h"
#include "scan/worker_template.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavrel {

using scan_protocol::WANT_ENGINES;
using scan_protocol::WANT_PREVIEW;
using scan_protocol::WANT_PREVIEW_IMAGE;
using scan_protocol::WALKED;
using scan_protocol::WANT_METADATA;
using scan_protocol::WANT_INTEGRITY;
using scan_protocol::WANT_CONTENT_HASH;

struct ScanOptions {
    // The worker program; empty: tavrel-scan-worker beside this executable,
    // else in ../lib/tavrel/ from it (the installed layout).
    std::string worker_path;
    // How many workers may run at once; 0: the number of online cores.
    unsigned workers = 0;
    // Each worker's address-space limit (its resident memory in a build
    // with AddressSanitizer, sanitizer_build.h).
    std::uint64_t memory_limit = 2ULL << 30;
    // Files handed to a worker at once: with 2 the next one already waits in
    // its socket, so a worker never idles between files (its clock starts
    // when the one before it is answered). 1 starts every file on the first
    // worker that is free, the shortest wait for one urgent file.
    unsigned files_per_worker = 2;
    // How long MediaInfo, which parses on a thread of its own, may take over
    // one file. A parse that takes longer, or crashes, costs only its own
    // part: the file is read again by a fresh worker without the library,
    // and its report says what failed ("Media:Error").
    std::chrono::milliseconds library_budget{10000};
    // Waiting files start longest expected first (their size at the rate of
    // their format family, as measured so far), not in the order submitted,
    // so that a batch is not left waiting on a slow file begun last; a
    // worker then takes a second file only while those it holds are
    // expected to end soon. An urgent or hurried file still goes first.
    bool longest_first = false;
    // A worker that has had nothing to read for this long ends, and gives
    // back its memory; 0 keeps idle workers alive.
    std::chrono::milliseconds idle_end{30000};
    // Workers are forked from one template process of the worker program
    // that has loaded the readers' libraries once (worker_template.h): a
    // worker starts in a fork's time and shares those pages with the
    // others. Each is confined as a worker started on its own is; where the
    // template cannot serve, workers are started on their own. Starting a
    // worker waits for the template's answer: a fork's time, about 2 ms.
    // While the template still loads (about 70 ms after the client is made),
    // the first worker starts on its own instead and the next ones wait for
    // it. False, or a single worker: always on their own.
    bool from_template = true;
};

// How long a file may take: the metadata and the scan together, and the
// preview alone (the window asks for the two separately).
inline constexpr std::chrono::milliseconds ENGINES_BUDGET{60000};
inline constexpr std::chrono::milliseconds PREVIEW_BUDGET{10000};

struct ScanRequest {
    std::string path;
    unsigned what = WANT_ENGINES;
    std::chrono::milliseconds budget = ENGINES_BUDGET;
    // Goes ahead of every queued file: a file the user is looking at.
    bool urgent = false;
};

struct ScanResult {
    std::uint64_t id = 0;
    std::string path;
    unsigned what = 0;
    // The command line's JSON objects, as the engines wrote them; empty where
    // not asked for.
    std::string metadata_json;
    std::string integrity_json;
    std::string preview_json;
    // The preview's scaled image as PNG bytes, when asked for and shown.
    std::string preview_png;
    // The preview's routing details beyond the page (see protocol.h).
    std::string preview_route_json;
    // The content's hash, when asked for and the worker finished the file.
    std::optional<scan_protocol::ContentDigest> content;
    // Empty when the worker finished the file; otherwise what stopped it
    // ("the reader crashed: SIGSEGV"), also written into the JSON above.
    std::string failure;
};

struct ScanProgress {
    std::uint64_t id = 0;
    double done = 0;
    double total = 0;  // 0 when unknown
    std::string unit;
};

struct ScanEvent {
    bool finished = false;
    ScanResult result;      // when finished
    ScanProgress progress;  // otherwise
};

// A file being read right now, for a progress display.
struct RunningScan {
    std::uint64_t id = 0;
    std::string path;
    std::chrono::steady_clock::time_point started;
    ScanProgress last_progress;
};

class ScanClient {
public:
    explicit ScanClient(ScanOptions options);
    ~ScanClient();
    ScanClient(const ScanClient&) = delete;
    ScanClient& operator=(const ScanClient&) = delete;

    std::uint64_t submit(ScanRequest request);
    // Forgets a file: a queued one never starts, a running one's worker is
    // replaced. No result comes for it.
    void cancel(std::uint64_t id);
    // Moves a queued file ahead of the others; nothing for one that runs.
    void hurry(std::uint64_t id);

    // Readable when `poll()` has something to do.
    int fd() const { return epoll_.get(); }
    // Waits up to `timeout_ms` (0: not at all, -1: until something happens,
    // which with nothing pending is never) and returns what happened.
    std::vector<ScanEvent> poll(int timeout_ms = 0);

    // Files submitted and not yet finished or cancelled.
    std::size_t pending() const;
    std::vector<RunningScan> running() const;
    // The live workers, for tests and diagnostics.
    std::vector<pid_t> worker_pids() const;
    // The worker template, -1 when none runs, and whether it has loaded what
    // it loads (from then on every new worker is forked from it).
    pid_t template_pid() const { return worker_template_ ? worker_template_->pid() : -1; }
    bool template_loaded() { return worker_template_ && worker_template_->loaded(); }

private:
    struct Worker;
    struct InFlight;
    // How a file is read again after a library failed on it.
    struct Rerun {
        std::vector<scan_protocol::LeftOut> left_out;
        bool fresh = false;          // only by a worker that has read nothing
        bool retried_fresh = false;  // a fresh worker has tried it with every library
    };
    struct Queued {
        std::uint64_t id;
        ScanRequest request;
        Rerun rerun;
    };

    void dispatch(std::vector<ScanEvent>& events);
    bool start_worker(std::string& error);
    void read_worker(Worker& worker, std::vector<ScanEvent>& events);
    void handle_line(Worker& worker, std::string_view line, std::vector<ScanEvent>& events);
    void retire(Worker& worker, std::string failure, std::vector<ScanEvent>& events);
    bool requeue_without_library(Worker& worker, int status);
    Worker* any_worker(std::string& error, std::chrono::steady_clock::time_point now, double expected);
    Worker* fresh_worker(std::string& error);
    void check_deadlines(std::vector<ScanEvent>& events);
    void end_idle_workers();
    void arm_timer();

    ScanOptions options_;
    std::unique_ptr<WorkerTemplate> worker_template_;
    UniqueFd epoll_;
    UniqueFd timer_;
    std::vector<std::unique_ptr<Worker>> workers_;
    DispatchQueue<Queued> queue_;
    ExpectedCost costs_;
    std::vector<ScanEvent> early_;  // made by submit(), handed out by poll()
    bool dispatch_due_ = false;     // submit() left its file for poll() to start
    std::chrono::steady_clock::time_point due_since_{};
    std::uint64_t next_id_ = 1;
};

}  // namespace tavrel
