// tavrel-inspect: the window's engines without the window, one JSON line per
// file on standard output, for scripts, tests and benchmarks. The files are
// read by the scan service's confined workers, several at once; the lines
// still come out in the order the files were named.

#include "cli/file_walk.h"
#include "cli/ordered_output.h"
#include "cli/progress_line.h"
#include "core/report_line.h"
#include "scan/scan_client.h"
#include "scan/stop_signals.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view USAGE =
    "usage: tavrel-inspect [OPTION]... FILE...\n"
    "Prints one line of JSON per FILE: its metadata and integrity report.\n"
    "  --preview          add what the live preview would show of each FILE\n"
    "  -r, --recursive    read the files under each folder FILE (sorted by name,\n"
    "                     symbolic links not followed)\n"
    "  --jobs N           read N files at once (default: the number of cores)\n"
    "  --timeout SECONDS  time allowed per file (default 60)\n"
    "  --progress         show progress on standard error even when it is no terminal\n"
    "  --quiet            never show progress\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "  --                 every later argument is a FILE\n";

constexpr int GATHER_MS = 3;

int usage_error(std::string_view problem)
{
    std::fprintf(stderr, "tavrel-inspect: %.*s\n%.*s", static_cast<int>(problem.size()),
                 problem.data(), static_cast<int>(USAGE.size()), USAGE.data());
    return 2;
}

struct Options {
    bool preview = false;
    bool recursive = false;
    unsigned jobs = 0;
    double timeout = 60;
    std::optional<bool> progress;  // unset: when standard error is a terminal
    std::vector<std::string> files;
};

template <class Number>
bool parse_number(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Writes all of `line` to standard output; false when the output is gone.
bool write_line(std::string_view line)
{
    while (!line.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        line.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            options.files.emplace_back(arg);
            continue;
        }
        // "--jobs=4" and "--jobs 4" alike.
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const auto take_value = [&]() -> std::optional<std::string_view> {
            if (value)
                return value;
            if (i + 1 < argc)
                return std::string_view(argv[++i]);
            return std::nullopt;
        };
        if (name == "--") {
            options_done = true;
        } else if (name == "--preview") {
            options.preview = true;
        } else if (name == "-r" || name == "--recursive") {
            options.recursive = true;
        } else if (name == "--progress") {
            options.progress = true;
        } else if (name == "--quiet") {
            options.progress = false;
        } else if (name == "--help") {
            std::fwrite(USAGE.data(), 1, USAGE.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (name == "--version") {
            std::printf("tavrel-inspect %s\n", TAVREL_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (name == "--jobs") {
            const auto text = take_value();
            if (!text || !parse_number(*text, options.jobs) || options.jobs == 0)
                return usage_error("--jobs needs a whole number of at least 1");
        } else if (name == "--timeout") {
            const auto text = take_value();
            if (!text || !parse_number(*text, options.timeout) || !(options.timeout > 0) ||
                options.timeout > 1e6)
                return usage_error("--timeout needs a number of seconds above 0");
        } else {
            return usage_error("unknown option " + std::string(arg));
        }
    }
    if (options.files.empty())
        return usage_error("no FILE given");

    std::vector<tavrel::WalkedFile> files;
    if (options.recursive)
        files = tavrel::walk_files(options.files);
    else
        for (std::string& file : options.files)
            files.push_back({std::move(file), false});
    const bool show_progress = options.progress.value_or(::isatty(STDERR_FILENO) == 1);

    // Interrupted, the front end first stops its workers, then ends the way
    // the signal asked.
    tavrel::StopSignals stops;
    std::optional<tavrel::ScanClient> scans;
    // Up to sixteen files per worker keep it busy while answers gather
    // (below); the longest expected go first, and only short ones queue up
    // behind a worker's current file.
    tavrel::ScanOptions scan_options{{}, options.jobs, 2ULL << 30, 16};
    scan_options.longest_first = true;
    scans.emplace(std::move(scan_options));
    const auto end_by = [&scans](int signal) {
        scans.reset();
        tavrel::StopSignals::end_by(signal);
    };

    const tavrel::ScanRequest pattern{
        {}, tavrel::WANT_ENGINES | (options.preview ? tavrel::WANT_PREVIEW : 0u),
        std::chrono::milliseconds(static_cast<long long>(options.timeout * 1000))};
    // The lines that wait for a slow file before them are bounded in bytes
    // (ordered_output.h), not in files, so the other workers read on past
    // it. The files out at once are bounded too: enough for the longest to
    // go first among them, few enough that handing them out stays quick.
    constexpr std::size_t REORDER_BYTES = 256u << 20;
    const std::size_t out_at_once = std::max<std::size_t>(4096, std::size_t(options.jobs ? options.jobs : 16) * 256);
    tavrel::OrderedOutput output(REORDER_BYTES);
    std::map<std::uint64_t, std::size_t> index_of;
    std::size_t submitted = 0;
    tavrel::ProgressLine progress(show_progress, files.size());
    std::string line;

    while (output.printed() < files.size()) {
        while (submitted < files.size() && output.has_room() && index_of.size() < out_at_once) {
            tavrel::ScanRequest request = pattern;
            request.path = files[submitted].path;
            if (files[submitted].walked)
                request.what |= tavrel::WALKED;
            const std::uint64_t id = scans->submit(std::move(request));
            output.handed_out(id, files[submitted].path.size());
            index_of[id] = submitted++;
        }
        if (const std::uint64_t late = output.holding_back())
            scans->hurry(late);
        pollfd watched[2] = {{scans->fd(), POLLIN, 0}, {stops.fd(), POLLIN, 0}};
        ::poll(watched, 2, show_progress ? 200 : -1);
        if (watched[0].revents != 0 && scans->pending() > 1) {
            // Let answers gather for a few milliseconds: woken for every
            // file, this process would take turns with a worker on one core
            // and cost it a tenth of its speed (caches, branch history). The
            // workers hold enough files meanwhile; a signal still ends the
            // wait at once, and the last file is never held back.
            pollfd stop_only = {stops.fd(), POLLIN, 0};
            ::poll(&stop_only, 1, GATHER_MS);
        }
        if (const int signal = stops.pending())
            end_by(signal);
        for (tavrel::ScanEvent& event : scans->poll(0)) {
            if (!event.finished)
                continue;  // the progress line reads it from running()
            const auto found = index_of.find(event.result.id);
            if (found == index_of.end())
                continue;
            const std::size_t index = found->second;
            index_of.erase(found);
            line.clear();
            std::string preview_member;
            if (options.preview)
                preview_member = ",\"preview\":" + event.result.preview_json;
            tavrel::append_report_line_json(line, files[index].path, event.result.metadata_json,
                                            event.result.integrity_json, preview_member);
            output.finished(index, std::move(line));
        }
        // Each line goes out as soon as it and every line before it are
        // done, so an interruption loses no finished line.
        for (const std::string* next = output.ready(); next; next = output.ready()) {
            progress.clear();
            if (!write_line(*next)) {
                if (errno == EPIPE)
                    end_by(SIGPIPE);
                return 1;
            }
            output.pop();
            progress.file_done();
        }
        progress.show(scans->running());
    }
    progress.clear();
    return 0;
}
