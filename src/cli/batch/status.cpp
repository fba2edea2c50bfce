/*
 * Shows how far a batch has come by setting two independent sources side by side: the lines in
 * each task's part and the states Slurm gives the newest job. status() counts the list first,
 * since a task's share depends on the total, then asks for the states and goes through the tasks
 * in order. The line counts do not need Slurm: a task without a known state is printed with its
 * counts alone.
 */
#include "cli/batch/commands.h"
#include "cli/batch/job_folder.h"
#include "cli/delimited_reader.h"
#include "cli/path_source.h"
#include "cli/report_lines.h"

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <unistd.h>

namespace tavrel::batch {

namespace {

// Whole lines in a part; a torn last line is no file done.
std::uint64_t lines_in(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A part that cannot be opened counts as no lines, as for a task that has not started.
    if (fd < 0)
        return 0;
    DelimitedReader lines(fd, path, '\n', MAX_REPORT_LINE);
    std::uint64_t count = 0;
    std::string_view line;
    try {
        while (lines.next(line))
            ++count;
    } catch (...) {
        ::close(fd);
        // Passed on after the close, so that main() prints the reason and the descriptor does not
        // leak.
        throw;
    }
    ::close(fd);
    return count;
}

// The states Slurm's accounting or its queue gives the tasks of `job`,
// by task number; `source` says which answered.
std::map<std::uint64_t, std::string> task_states(const std::string& job, std::string& source)
{
    std::map<std::uint64_t, std::string> states;
    const auto parse = [&](const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // "12345_3|RUNNING" from sacct, "3|RUNNING" from squeue.
            const auto bar = line.find('|');
            if (bar == std::string::npos)
                continue;
            std::string id = line.substr(0, bar);
            if (const auto underscore = id.find('_'); underscore != std::string::npos)
                id = id.substr(underscore + 1);
            // Only digits may reach std::stoull(), which throws on text that starts with no
            // number: 12345_3 leaves 3, while 12345_[4-9] leaves [4-9] and is skipped.
            if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
                continue;  // a range of tasks not yet started
            std::string state = line.substr(bar + 1);
            // failed_state() compares the whole text, so whatever follows the first word must go.
            if (const auto space = state.find(' '); space != std::string::npos)
                state.resize(space);  // "CANCELLED by 0"
            states[std::stoull(id)] = state;
        }
    };
    const CommandResult accounting = run_command({"sacct", "-n", "-P", "-X", "-j", job, "-o", "JobID,State"});
    // A zero exit settles the source even if no task was listed, and squeue is then not asked.
    if (accounting.started && accounting.status == 0) {
        source = "sacct";
        parse(accounting.out);
        return states;
    }
    const CommandResult queue = run_command({"squeue", "-h", "-r", "-j", job, "-o", "%K|%T"});
    if (queue.started && queue.status == 0) {
        source = "squeue";
        parse(queue.out);
    }
    return states;
}

bool failed_state(const std::string& state)
{
    for (const char* failed : {"FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY", "BOOT_FAIL",
                               "DEADLINE", "PREEMPTED"})
        if (state == failed)
            return true;
    return false;
}

}  // namespace

int status(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return usage_error("status needs the batch folder DIR");
    const JobFolder folder = read_job_folder(args[0]);
    NameReader names(folder.manifest(), folder.separator);
    std::uint64_t entries = 0;
    for (std::string name; names.next(name);)
        ++entries;

    const auto ids = job_ids(folder);
    std::string source;
    std::map<std::uint64_t, std::string> states;
    // Only the newest job is asked, so a task that was not part of that submission shows no state.
    if (!ids.empty())
        states = task_states(ids.back(), source);
    if (!ids.empty() && source.empty())
        std::fprintf(stderr, "tavrel-batch: neither sacct nor squeue answered: task states unknown\n");

    std::uint64_t done_total = 0;
    std::uint64_t failed = 0;
    for (std::uint64_t task = 0; task < folder.tasks; ++task) {
        // Entries are dealt out in turn: 10 entries over 3 tasks make shares of 4, 3 and 3.
        const std::uint64_t share = Shard{task, folder.tasks}.share_of(entries);
        const std::uint64_t done = lines_in(folder.part(task));
        done_total += done;
        std::string text = "task " + std::to_string(task) + ": " + std::to_string(done) + " of " +
                           std::to_string(share) + " files done";
        const auto state = states.find(task);
        if (state != states.end()) {
            // The files weigh more than the state. With a share of 4, TIMEOUT at 2 done is a
            // failed task, at 4 done only a note; COMPLETED is left out at 4 but shown at 2, where
            // lines are still missing.
            if (failed_state(state->second) && done < share) {
                text += ", FAILED (" + state->second + ")";
                ++failed;
            } else if (done < share || state->second != "COMPLETED") {
                text += ", " + state->second;
            }
        }
        std::printf("%s\n", text.c_str());
    }
    std::printf("all: %llu of %llu files done", static_cast<unsigned long long>(done_total),
                static_cast<unsigned long long>(entries));
    if (failed > 0)
        std::printf(", %llu tasks failed", static_cast<unsigned long long>(failed));
    if (!ids.empty())
        std::printf(" (job %s%s%s)", ids.back().c_str(), source.empty() ? "" : ", states from ", source.c_str());
    std::printf("\n");
    // Failed tasks do not change the exit status here; only output that cannot be written gives 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tavrel::batch
