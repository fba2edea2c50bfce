#include "scan/scan_client.h"

#include "scan/failure_report.h"
#include "scan/sanitizer_build.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrel {

namespace proto = scan_protocol;
using Clock = std::chrono::steady_clock;

struct ScanClient::InFlight {
    std::uint64_t id = 0;
    ScanRequest request;
    bool cancelled = false;
    Clock::time_point started;
    Clock::time_point deadline;
    ScanProgress last_progress;
    Rerun rerun;
    // For the dispatch order (ScanOptions::longest_first).
    std::size_t family = 0;
    std::uint64_t size = 0;
    double expected = 0;
};

struct ScanClient::Worker {
    pid_t pid = -1;
    UniqueFd socket;
    std::string inbox;
    std::deque<InFlight> files;  // the front one is being read
    std::size_t answered = 0;    // files it has finished
    // A library that failed on the front file: crashed on its thread (the
    // failure text waits for the signal) or overran its budget.
    std::string failed_library;
    std::string library_failure;
    Clock::time_point idle_since = Clock::now();

    void start_front(Clock::time_point now)
    {
        if (files.empty())
            return;
        files.front().started = now;
        files.front().deadline = now + files.front().request.budget;
    }

    // How long the files it holds are expected to keep it busy.
    double backlog(Clock::time_point now) const
    {
        double seconds = 0;
        for (const InFlight& file : files)
            seconds += file.expected;
        if (!files.empty())
            seconds -= std::min(files.front().expected,
                                std::chrono::duration<double>(now - files.front().started).count());
        return seconds;
    }
};

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::string default_worker_path()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "tavrel-scan-worker";
    // Beside the program in a build tree; installed, in the private
    // lib/tavrel/ beside bin/, where the window module lies too.
    const auto beside = self.parent_path() / "tavrel-scan-worker";
    const auto installed = self.parent_path() / "../lib/tavrel/tavrel-scan-worker";
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
        return installed.lexically_normal().string();
    return beside.string();
}

std::string seconds_text(std::chrono::milliseconds budget)
{
    const double seconds = static_cast<double>(budget.count()) / 1000.0;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
    return std::string(text, end) + " s";
}

constexpr const char* OUT_OF_MEMORY_TEXT = "the reader ran out of memory";

std::string signal_text(int status)
{
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return std::string("SIG") + (name ? name : std::to_string(WTERMSIG(status)).c_str());
}

// What the way a worker ended says about the file it was reading.
std::string ending_text(int status)
{
    if (WIFSIGNALED(status))
        return "the reader crashed: " + signal_text(status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == proto::EXIT_OUT_OF_MEMORY)
        return OUT_OF_MEMORY_TEXT;
    if (WIFEXITED(status) && WEXITSTATUS(status) == proto::EXIT_UNCONFINED)
        return "the reader could not be confined";
    return "the reader ended unexpectedly with status " + std::to_string(WEXITSTATUS(status));
}

double number_value(std::string_view json)
{
    double value = 0;
    std::from_chars(json.data(), json.data() + json.size(), value);
    return value;
}

}  // namespace

ScanClient::ScanClient(ScanOptions options) : options_(std::move(options))
{
    if (options_.worker_path.empty())
        options_.worker_path = default_worker_path();
    if (options_.workers == 0) {
        const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
        options_.workers = cores > 0 ? static_cast<unsigned>(cores) : 1;
    }
    // With one worker at a time there is nothing to share, and a new worker
    // is needed only after a failure: the template's loading would be all
    // cost.
    if (options_.from_template && options_.workers > 1) {
        worker_template_ = std::make_unique<WorkerTemplate>(
            WorkerArguments{options_.worker_path, options_.memory_limit, options_.library_budget});
        // Loading its libraries while the caller gets its files ready.
        worker_template_->start();
    }
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_)
        fail("cannot create the scan service's event set");
    timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!timer_)
        fail("cannot create the scan service's timer");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = timer_.get();
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, timer_.get(), &event) != 0)
        fail("cannot watch the scan service's timer");
}

ScanClient::~ScanClient()
{
    // Every process is told first, so that they all end at once; the
    // template is waited for when it goes.
    if (worker_template_)
        worker_template_->kill();
    for (const auto& worker : workers_)
        ::kill(worker->pid, SIGKILL);
    for (const auto& worker : workers_) {
        int status = 0;
        while (::waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::uint64_t ScanClient::submit(ScanRequest request)
{
    const std::uint64_t id = next_id_++;
    std::size_t family = 0;
    std::uint64_t size = 0;
    const bool request_urgent = request.urgent;
    if (options_.longest_first) {
        family = ExpectedCost::family_of(request.path);
        // Sizes in steps of 64 KiB: files that cost alike keep the order they
        // were named in, so the lines of a run of small files still come out
        // as they are read instead of all at its end.
        constexpr std::uint64_t SIZE_STEP = 64 * 1024;
        size = ExpectedCost::size_of(request.path, (request.what & WALKED) == 0) / SIZE_STEP * SIZE_STEP;
    }
    if (request.urgent)
        queue_.push_front({id, std::move(request), {}}, family, size);
    else
        queue_.push({id, std::move(request), {}}, family, size);
    // Starting the file now, not at the next poll, keeps a caller that
    // submits and then waits on fd() from waiting for nothing. In the order
    // of expected cost the files of a batch submitted in one go start
    // together a few milliseconds later at most (at the next poll, with the
    // timer making fd() readable at once), so that the first few are not
    // begun before the slowest is known, while a caller that takes its time
    // between files still has its workers busy meanwhile.
    constexpr auto GATHER = std::chrono::milliseconds(5);
    const auto now = Clock::now();
    if (options_.longest_first && !request_urgent && (!dispatch_due_ || now - due_since_ < GATHER)) {
        if (!dispatch_due_)
            due_since_ = now;
        dispatch_due_ = true;
    } else {
        dispatch_due_ = false;
        dispatch(early_);
    }
    arm_timer();
    return id;
}

void ScanClient::hurry(std::uint64_t id)
{
    queue_.hurry(id);
}

void ScanClient::cancel(std::uint64_t id)
{
    queue_.erase(id);
    for (const auto& worker : workers_) {
        for (std::size_t i = 0; i < worker->files.size(); ++i) {
            if (worker->files[i].id != id)
                continue;
            worker->files[i].cancelled = true;
            // A file not yet begun is skipped when its answer comes; the
            // one being read costs its worker.
            if (i == 0) {
                retire(*worker, {}, early_);
                dispatch(early_);
                arm_timer();
            }
            return;
        }
    }
}

bool ScanClient::start_worker(std::string& error)
{
    const auto socket_pair = [&error](UniqueFd& mine, UniqueFd& theirs) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            error = std::strerror(errno);
            return false;
        }
        mine.reset(pair[0]);
        theirs.reset(pair[1]);
        return true;
    };
    UniqueFd mine;
    pid_t pid = -1;
    // While the template still loads, a run's first worker starts on its
    // own rather than wait; the next ones wait for the template, so that
    // they share what it loads.
    if (worker_template_ && (!workers_.empty() || worker_template_->loaded())) {
        UniqueFd theirs;
        if (!socket_pair(mine, theirs))
            return false;
        pid = worker_template_->fork_worker(theirs.get(), sanitizer_build::open_worker_stderr().get());
    }
    if (pid <= 0) {
        // A new socket: a template that failed may have forked a worker
        // with the last one before it could say so.
        UniqueFd theirs;
        if (!socket_pair(mine, theirs))
            return false;
        const WorkerArguments arguments{options_.worker_path, options_.memory_limit, options_.library_budget};
        pid = spawn_worker_program(arguments, theirs.get(), sanitizer_build::open_worker_stderr().get(), error);
        if (pid < 0)
            return false;
    }

    auto worker = std::make_unique<Worker>();
    worker->pid = pid;
    worker->socket = std::move(mine);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = worker->socket.get();
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, worker->socket.get(), &event) != 0) {
        error = std::strerror(errno);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
    }
    workers_.push_back(std::move(worker));
    return true;
}

ScanClient::Worker* ScanClient::fresh_worker(std::string& error)
{
    for (const auto& worker : workers_)
        if (worker->answered == 0 && worker->files.empty())
            return worker.get();
    if (workers_.size() >= options_.workers) {
        // An idle worker that has read other files makes room.
        const auto idle = std::find_if(workers_.begin(), workers_.end(),
                                       [](const std::unique_ptr<Worker>& w) { return w->files.empty(); });
        if (idle == workers_.end())
            return nullptr;
        std::vector<ScanEvent> none;
        retire(**idle, {}, none);
    }
    if (!start_worker(error))
        return nullptr;
    return workers_.back().get();
}

ScanClient::Worker* ScanClient::any_worker(std::string& error, Clock::time_point now, double expected)
{
    // An idle worker first, then a new one, then one with room behind its
    // current file: when files go longest first, room is also time, so that
    // no file waits long behind a slow one in a worker's socket while
    // another worker could have had it.
    constexpr double MAX_BACKLOG_SECONDS = 0.02;
    for (const auto& worker : workers_)
        if (worker->files.empty())
            return worker.get();
    if (workers_.size() < options_.workers)
        return start_worker(error) ? workers_.back().get() : nullptr;
    for (const auto& worker : workers_)
        if (worker->files.size() < std::max(1u, options_.files_per_worker) &&
            (!options_.longest_first || worker->backlog(now) + expected <= MAX_BACKLOG_SECONDS))
            return worker.get();
    return nullptr;
}

void ScanClient::dispatch(std::vector<ScanEvent>& events)
{
    while (!queue_.empty()) {
        std::string error;
        const auto now = Clock::now();
        // Copied out: choosing a worker may retire an idle one.
        const bool fresh = queue_.front(costs_).first.rerun.fresh;
        const double expected = options_.longest_first ? queue_.front(costs_).second : 0.0;
        Worker* chosen = fresh ? fresh_worker(error) : any_worker(error, now, expected);
        if (!chosen && !error.empty()) {
            Queued queued = queue_.pop_front(costs_).entry;
            ScanEvent event;
            event.finished = true;
            event.result.id = queued.id;
            event.result.path = std::move(queued.request.path);
            event.result.what = queued.request.what;
            fill_failure_result(event.result, "the reader could not be started: " + error);
            events.push_back(std::move(event));
            continue;
        }
        if (!chosen)
            return;
        auto taken = queue_.pop_front(costs_);
        Queued& queued = taken.entry;
        const std::string message =
            proto::encode_request({queued.id, queued.request.what, queued.request.path, queued.rerun.left_out});
        std::size_t sent = 0;
        while (sent < message.size()) {
            const ssize_t n = ::send(chosen->socket.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        chosen->files.push_back(
            {queued.id, std::move(queued.request), false, {}, {}, {queued.id, 0, 0, {}}, std::move(queued.rerun)});
        chosen->files.back().family = taken.family;
        chosen->files.back().size = taken.size;
        chosen->files.back().expected = expected;
        if (chosen->files.size() == 1)
            chosen->start_front(now);
        if (sent < message.size()) {
            // The worker died before it got the file: that costs the file a
            // report like any other crash, and never a loop of new workers.
            retire(*chosen, {}, events);
        }
    }
}

void ScanClient::read_worker(Worker& worker, std::vector<ScanEvent>& events)
{
    bool ended = false;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::recv(worker.socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            worker.inbox.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    std::size_t start = 0;
    bool garbled = false;
    while (!garbled) {
        const auto newline = worker.inbox.find('\n', start);
        if (newline == std::string::npos)
            break;
        try {
            handle_line(worker, std::string_view(worker.inbox).substr(start, newline - start), events);
        } catch (const std::exception&) {
            garbled = true;
        }
        start = newline + 1;
    }
    worker.inbox.erase(0, start);
    if (garbled)
        retire(worker, "the reader sent a malformed answer", events);
    else if (ended || !worker.library_failure.empty())
        retire(worker, {}, events);  // a stalled library's worker ends with it
}

void ScanClient::handle_line(Worker& worker, std::string_view line, std::vector<ScanEvent>& events)
{
    const auto members = proto::object_members(line);
    if (members.size() == 1 && members.front().first == "library_crashed") {
        // The worker's last words: its end, which follows, says how.
        worker.failed_library = proto::string_value(members.front().second);
        return;
    }
    if (members.empty() || members.front().first != "id")
        throw std::runtime_error("answer without an id");
    const auto id = static_cast<std::uint64_t>(number_value(members.front().second));
    if (worker.files.empty() || id != worker.files.front().id)
        throw std::runtime_error("answer for another file");
    InFlight& file = worker.files.front();
    if (members.size() == 3 && members[1].first == "library_stalled" && members[2].first == "failure") {
        worker.failed_library = proto::string_value(members[1].second);
        worker.library_failure = proto::string_value(members[2].second);
        return;
    }
    if (members.size() == 2 && members[1].first == "progress") {
        ScanProgress progress{id, 0, 0, {}};
        for (const auto& [key, value] : proto::object_members(members[1].second)) {
            if (key == "done")
                progress.done = number_value(value);
            else if (key == "total")
                progress.total = number_value(value);
            else if (key == "unit")
                progress.unit = proto::string_value(value);
        }
        file.last_progress = progress;
        if (!file.cancelled)
            events.push_back({false, {}, std::move(progress)});
        return;
    }
    ScanEvent event;
    event.finished = true;
    event.result.id = id;
    event.result.path = file.request.path;
    event.result.what = file.request.what;
    for (const auto& [key, value] : members) {
        if (key == "metadata")
            event.result.metadata_json = value;
        else if (key == "integrity")
            event.result.integrity_json = value;
        else if (key == "preview")
            event.result.preview_json = value;
        else if (key == "preview_route")
            event.result.preview_route_json = value;
        else if (key == "image_png")
            event.result.preview_png = proto::base64_decode(proto::string_value(value));
        else if (key == "content")
            event.result.content = proto::content_digest_from_json(value);
    }
    const auto now = Clock::now();
    if (options_.longest_first)
        costs_.measured(file.family, file.size, std::chrono::duration<double>(now - file.started).count());
    if (!file.cancelled)
        events.push_back(std::move(event));
    worker.files.pop_front();
    ++worker.answered;
    worker.start_front(now);
    if (worker.files.empty())
        worker.idle_since = now;
}

void ScanClient::retire(Worker& worker, std::string failure, std::vector<ScanEvent>& events)
{
    ::kill(worker.pid, SIGKILL);  // a zombie keeps the status it died with
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Files it had not begun go back to the head of the queue, in order.
    for (std::size_t i = worker.files.size(); i > 1; --i) {
        InFlight& waiting = worker.files[i - 1];
        if (!waiting.cancelled)
            queue_.push_front({waiting.id, std::move(waiting.request), std::move(waiting.rerun)}, waiting.family,
                              waiting.size);
    }
    if (!worker.files.empty() && !worker.files.front().cancelled &&
        !(failure.empty() && requeue_without_library(worker, status))) {
        const InFlight& file = worker.files.front();
        if (failure.empty())
            failure = ending_text(status);
        ScanEvent event;
        event.finished = true;
        event.result.id = file.id;
        event.result.path = file.request.path;
        event.result.what = file.request.what;
        fill_failure_result(event.result, failure);
        events.push_back(std::move(event));
    }
    std::erase_if(workers_, [&](const std::unique_ptr<Worker>& w) { return w.get() == &worker; });
}

// After a library crashed or stalled on the front file, puts the file at the
// head of the queue for a fresh worker, without that library, and says
// whether it did. A crash in a worker that had read other files before may
// come of what they left behind, so such a file is first tried once more
// with every library, as it is read alone.
bool ScanClient::requeue_without_library(Worker& worker, int status)
{
    if (worker.failed_library.empty())
        return false;
    InFlight& file = worker.files.front();
    std::string failure = worker.library_failure;
    if (failure.empty()) {
        if (!WIFSIGNALED(status))
            return false;
        failure = worker.failed_library + " crashed: " + signal_text(status);
        if (worker.answered > 0 && !file.rerun.retried_fresh) {
            Rerun again = file.rerun;
            again.fresh = true;
            again.retried_fresh = true;
            queue_.push_front({file.id, std::move(file.request), std::move(again)}, file.family, file.size);
            return true;
        }
    }
    Rerun without = std::move(file.rerun);
    for (const proto::LeftOut& left_out : without.left_out)
        if (left_out.library == worker.failed_library)
            return false;  // it was not even asked to run
    without.fresh = true;
    without.retried_fresh = true;
    without.left_out.push_back({worker.failed_library, std::move(failure)});
    queue_.push_front({file.id, std::move(file.request), std::move(without)}, file.family, file.size);
    return true;
}

void ScanClient::check_deadlines(std::vector<ScanEvent>& events)
{
    const auto now = Clock::now();
    for (std::size_t i = 0; i < workers_.size();) {
        Worker& worker = *workers_[i];
        if (!worker.files.empty() && now >= worker.files.front().deadline) {
            retire(worker, "the reader was stopped after " + seconds_text(worker.files.front().request.budget),
                   events);
            continue;  // the vector shrank at i
        }
        if (!sanitizer_build::LIMIT_ADDRESS_SPACE && !worker.files.empty() &&
            sanitizer_build::resident_memory_above(worker.pid, options_.memory_limit)) {
            retire(worker, OUT_OF_MEMORY_TEXT, events);
            continue;
        }
        ++i;
    }
}

void ScanClient::end_idle_workers()
{
    if (options_.idle_end.count() <= 0)
        return;
    const auto now = Clock::now();
    std::vector<ScanEvent> none;  // an idle worker holds no file to report
    for (std::size_t i = 0; i < workers_.size();) {
        Worker& worker = *workers_[i];
        if (worker.files.empty() && now - worker.idle_since >= options_.idle_end) {
            retire(worker, {}, none);
            continue;  // the vector shrank at i
        }
        ++i;
    }
}

void ScanClient::arm_timer()
{
    itimerspec when{};
    bool any = false;
    Clock::time_point earliest{};
    for (const auto& worker : workers_)
        if (!worker->files.empty() && (!any || worker->files.front().deadline < earliest)) {
            earliest = worker->files.front().deadline;
            any = true;
        }
    // A busy worker's memory is looked at again soon.
    if (!sanitizer_build::LIMIT_ADDRESS_SPACE && any)
        earliest = std::min(earliest, Clock::now() + sanitizer_build::RESIDENT_CHECK_INTERVAL);
    if (options_.idle_end.count() > 0)
        for (const auto& worker : workers_)
            if (worker->files.empty() && (!any || worker->idle_since + options_.idle_end < earliest)) {
                earliest = worker->idle_since + options_.idle_end;
                any = true;
            }
    if (!early_.empty() || dispatch_due_) {
        // Results made outside poll(), or files to start: make fd()
        // readable at once.
        when.it_value.tv_nsec = 1;
    } else if (any) {
        // steady_clock is CLOCK_MONOTONIC on Linux.
        const auto since = std::max(earliest.time_since_epoch(), std::chrono::nanoseconds(1));
        when.it_value.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
        when.it_value.tv_nsec = static_cast<long>((since - std::chrono::seconds(when.it_value.tv_sec)).count());
    }
    ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
}

std::vector<ScanEvent> ScanClient::poll(int timeout_ms)
{
    std::vector<ScanEvent> events = std::move(early_);
    early_.clear();
    dispatch_due_ = false;
    dispatch(events);
    arm_timer();
    epoll_event ready[32];
    const int count = ::epoll_wait(epoll_.get(), ready, 32, events.empty() ? timeout_ms : 0);
    for (int i = 0; i < count; ++i) {
        const int fd = ready[i].data.fd;
        if (fd == timer_.get()) {
            std::uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t n = ::read(fd, &expirations, sizeof expirations);
            continue;
        }
        const auto found = std::find_if(workers_.begin(), workers_.end(),
                                        [fd](const std::unique_ptr<Worker>& w) { return w->socket.get() == fd; });
        if (found != workers_.end())
            read_worker(**found, events);
    }
    check_deadlines(events);
    dispatch(events);
    end_idle_workers();
    arm_timer();
    return events;
}

std::size_t ScanClient::pending() const
{
    std::size_t count = queue_.size() + early_.size();
    for (const auto& worker : workers_)
        for (const InFlight& file : worker->files)
            if (!file.cancelled)
                ++count;
    return count;
}

std::vector<RunningScan> ScanClient::running() const
{
    std::vector<RunningScan> files;
    for (const auto& worker : workers_)
        if (!worker->files.empty() && !worker->files.front().cancelled) {
            const InFlight& file = worker->files.front();
            files.push_back({file.id, file.request.path, file.started, file.last_progress});
        }
    return files;
}

std::vector<pid_t> ScanClient::worker_pids() const
{
    std::vector<pid_t> pids;
    for (const auto& worker : workers_)
        pids.push_back(worker->pid);
    return pids;
}

}  // namespace tavrel
