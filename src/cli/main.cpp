// tavrel-inspect: the window's engines without the window, one JSON line per
// file on standard output, for scripts, tests and benchmarks. The files are
// read by the scan service's confined workers, several at once; the lines
// still come out in the order the files were named.

#include "cli/catalog_run.h"
#include "cli/file_walk.h"
#include "cli/ordered_output.h"
#include "cli/path_source.h"
#include "cli/progress_line.h"
#include "cli/resume.h"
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
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view USAGE =
    "usage: tavrel-inspect [OPTION]... FILE...\n"
    "   or: tavrel-inspect [OPTION]... --files-from LIST\n"
    "Prints one line of JSON per FILE: its metadata and integrity report.\n"
    "  --preview          add what the live preview would show of each FILE\n"
    "  --only metadata    run only the metadata engine: the lines have no\n"
    "                     \"integrity\" member\n"
    "  --only integrity   run only the integrity scan: the lines have no\n"
    "                     \"metadata\" member\n"
    "  -r, --recursive    read the files under each folder FILE (sorted by name,\n"
    "                     symbolic links not followed)\n"
    "  --files-from LIST  read the FILEs from LIST, one per line (- : standard\n"
    "                     input); blank lines are skipped\n"
    "  -0, --null         the names in LIST end with NUL bytes (find -print0)\n"
    "  --shard K/N        take only the list's entries K, K+N, K+2N, ... (counting\n"
    "                     from 0): N runs with K = 0 .. N-1 share the list\n"
    "  --resume OUT       append the lines to OUT instead of standard output,\n"
    "                     skipping the files that already have a whole line there\n"
    "  --jobs N           read N files at once (default: the number of cores)\n"
    "  --timeout SECONDS  time allowed per file (default 60)\n"
    "  --progress         show progress on standard error even when it is no terminal\n"
    "  --quiet            never show progress\n"
    "  --catalog PATH     remember every result and content hash in the catalog\n"
    "                     PATH (made when missing); files untouched since are\n"
    "                     answered from it without being read\n"
    "  --verify           with --catalog: hash every FILE again, untouched ones too\n"
    "  --list             with --catalog: print the stored lines instead of reading\n"
    "  --manifest         with --catalog: print the stored hashes as sha256sum lines\n"
    "  --status WORD      with --list or --manifest: only files whose status has WORD\n"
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
    unsigned engines = tavrel::WANT_ENGINES;
    std::optional<std::string> files_from;
    char separator = '\n';
    tavrel::Shard shard;
    std::optional<std::string> resume;
    std::string catalog;
    bool verify = false;
    bool list = false;
    bool manifest = false;
    std::string status_word;
    std::vector<std::string> files;
};

template <class Number>
bool parse_number(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Writes all of `line`; false when the output is gone.
bool write_line(int fd, std::string_view line)
{
    while (!line.empty()) {
        const ssize_t n = ::write(fd, line.data(), line.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        line.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Names given on the command line: each is followed, as named.
std::vector<tavrel::WalkedFile> named_files(std::vector<std::string>& names)
{
    std::vector<tavrel::WalkedFile> files;
    files.reserve(names.size());
    for (std::string& name : names)
        files.push_back({std::move(name), false});
    return files;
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
        } else if (name == "-0" || name == "--null") {
            options.separator = '\0';
        } else if (name == "--only") {
            const auto text = take_value();
            if (text == "metadata")
                options.engines = tavrel::WANT_METADATA;
            else if (text == "integrity")
                options.engines = tavrel::WANT_INTEGRITY;
            else
                return usage_error("--only needs metadata or integrity");
        } else if (name == "--files-from") {
            const auto text = take_value();
            if (!text || text->empty())
                return usage_error("--files-from needs a LIST file, or - for standard input");
            options.files_from = std::string(*text);
        } else if (name == "--shard") {
            const auto text = take_value();
            const auto shard = text ? tavrel::parse_shard(*text) : std::nullopt;
            if (!shard)
                return usage_error("--shard needs K/N with 0 <= K < N");
            options.shard = *shard;
        } else if (name == "--resume") {
            const auto text = take_value();
            if (!text || text->empty())
                return usage_error("--resume needs the OUT file to go on with");
            options.resume = std::string(*text);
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
        } else if (name == "--catalog") {
            const auto text = take_value();
            if (!text || text->empty())
                return usage_error("--catalog needs the path of a catalog file");
            options.catalog = *text;
        } else if (name == "--verify") {
            options.verify = true;
        } else if (name == "--list") {
            options.list = true;
        } else if (name == "--manifest") {
            options.manifest = true;
        } else if (name == "--status") {
            const auto text = take_value();
            if (!text || text->empty())
                return usage_error("--status needs a word such as HEALTHY or CORRUPT");
            options.status_word = *text;
        } else {
            return usage_error("unknown option " + std::string(arg));
        }
    }
    if (options.files_from && !options.files.empty())
        return usage_error("give FILEs or --files-from, not both");
    if (options.files_from && options.recursive)
        return usage_error("-r walks FILE arguments, not a --files-from list");
    if ((options.verify || options.list || options.manifest) && options.catalog.empty())
        return usage_error("--verify, --list and --manifest need --catalog");
    if (!options.status_word.empty() && !options.list && !options.manifest)
        return usage_error("--status goes with --list or --manifest");
    if (options.list || options.manifest) {
        if (options.list && options.manifest)
            return usage_error("--list and --manifest do not go together");
        if (!options.files.empty() || options.files_from)
            return usage_error("--list and --manifest read the catalog, not FILEs");
        return tavrel::print_catalog(options.catalog, options.manifest, options.status_word);
    }
    if (!options.files_from && options.files.empty())
        return usage_error("no FILE given");
    if (options.separator == '\0' && !options.files_from)
        return usage_error("-0 is for the names of a --files-from list");

    std::optional<tavrel::PathSource> source;
    std::optional<tavrel::ResumedOutput> resumed;
    try {
        if (options.files_from)
            source.emplace(std::make_unique<tavrel::NameReader>(*options.files_from, options.separator),
                           options.shard);
        else
            source.emplace(options.recursive ? tavrel::walk_files(options.files) : named_files(options.files),
                           options.shard);
        if (options.resume)
            resumed = tavrel::resume_output(*options.resume, *source);
    } catch (const std::exception& error) {
        // A list or OUT that cannot be used: the message says why, the usage
        // would not.
        std::fprintf(stderr, "tavrel-inspect: %s\n", error.what());
        return 2;
    }
    const int out_fd = resumed ? resumed->fd.get() : STDOUT_FILENO;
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
    // Opened after the signals are held, so an interrupted run still
    // commits the rows it has.
    std::optional<tavrel::CatalogRun> catalog;
    if (!options.catalog.empty())
        catalog.emplace(tavrel::CatalogRun::Settings{options.catalog, options.verify, options.preview, TAVREL_VERSION});
    const auto end_by = [&scans, &catalog](int signal) {
        scans.reset();
        if (catalog)
            catalog->finish();
        tavrel::StopSignals::end_by(signal);
    };

    const tavrel::ScanRequest pattern{
        {}, options.engines | (options.preview ? tavrel::WANT_PREVIEW : 0u),
        std::chrono::milliseconds(static_cast<long long>(options.timeout * 1000))};
    // The lines that wait for a slow file before them are bounded in bytes
    // (ordered_output.h), not in files, so the other workers read on past
    // it. The files out at once are bounded too: enough for the longest to
    // go first among them, few enough that handing them out stays quick.
    constexpr std::size_t REORDER_BYTES = 256u << 20;
    const std::size_t out_at_once = std::max<std::size_t>(4096, std::size_t(options.jobs ? options.jobs : 16) * 256);
    tavrel::OrderedOutput output(REORDER_BYTES);
    // Paths live only while they are read: a list may be far longer than
    // memory.
    struct InFlight {
        std::size_t index;
        std::string path;
        bool walked;
    };
    std::map<std::uint64_t, InFlight> index_of;
    std::size_t submitted = 0;
    bool listed = false;  // the source has given its last path
    const auto known = source->known_size();
    tavrel::ProgressLine progress(show_progress, known ? *known - (resumed ? resumed->done : 0) : 0);
    std::string line;
    std::string path;
    bool walked = false;

    while (true) {
        while (!listed && output.has_room() && index_of.size() < out_at_once) {
            try {
                listed = !source->next(path, walked);
            } catch (const std::exception& error) {
                // The lines so far are out; the list itself is broken.
                scans.reset();
                std::fprintf(stderr, "tavrel-inspect: %s\n", error.what());
                return 2;
            }
            if (listed)
                break;
            tavrel::ScanRequest request = pattern;
            request.path = path;
            if (walked)
                request.what |= tavrel::WALKED;
            if (catalog) {
                if (auto stored = catalog->before_scan(submitted, request.path, request.what)) {
                    // Answered without a worker: its line waits only for those before it.
                    output.handed_out(0, path.size());
                    output.finished(submitted++, std::move(*stored));
                    continue;
                }
            }
            const std::uint64_t id = scans->submit(std::move(request));
            output.handed_out(id, path.size());
            index_of[id] = {submitted++, std::move(path), walked};
        }
        if (listed && output.printed() == submitted)
            break;
        if (const std::uint64_t late = output.holding_back())
            scans->hurry(late);
        // A line answered from the catalog waits for no worker.
        const bool line_ready = output.ready() != nullptr;
        pollfd watched[2] = {{scans->fd(), POLLIN, 0}, {stops.fd(), POLLIN, 0}};
        int wait_ms = line_ready ? 0 : show_progress ? 200 : -1;
        if (catalog && catalog->wait_ms() >= 0 && (wait_ms < 0 || catalog->wait_ms() < wait_ms))
            wait_ms = catalog->wait_ms();
        ::poll(watched, 2, wait_ms);
        if (catalog)
            catalog->tick();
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
            const std::size_t index = found->second.index;
            InFlight file = std::move(found->second);
            index_of.erase(found);
            if (catalog) {
                if (const auto again = catalog->after_scan(index, file.path, event.result, pattern.what, line)) {
                    tavrel::ScanRequest request = pattern;
                    request.path = file.path;
                    request.what = *again | (file.walked ? tavrel::WALKED : 0u);
                    index_of[scans->submit(std::move(request))] = std::move(file);
                    continue;
                }
                output.finished(index, std::move(line));
                line.clear();
                continue;
            }
            line.clear();
            std::string preview_member;
            if (options.preview)
                preview_member = ",\"preview\":" + event.result.preview_json;
            tavrel::append_report_line_json(line, file.path, event.result.metadata_json,
                                            event.result.integrity_json, preview_member);
            output.finished(index, std::move(line));
            line.clear();
        }
        // Each line goes out as soon as it and every line before it are
        // done, so an interruption loses no finished line.
        for (const std::string* next = output.ready(); next; next = output.ready()) {
            progress.clear();
            if (!write_line(out_fd, *next)) {
                if (errno == EPIPE)
                    end_by(SIGPIPE);
                if (catalog)
                    catalog->finish();
                return 1;
            }
            output.pop();
            progress.file_done();
        }
        progress.show(scans->running());
    }
    progress.clear();
    if (catalog)
        catalog->finish();
    return 0;
}
