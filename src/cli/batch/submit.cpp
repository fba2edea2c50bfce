/*
 * Turns a manifest and a split into a Slurm job array and hands it to sbatch. submit() checks the
 * options, fills the batch folder with a link to the manifest, the settings and the job script,
 * then runs sbatch and keeps the job's id in the folder. The settings file marks a folder as
 * holding a batch, so it is written after the link, and a second submit into that folder must
 * bring the same list, separator and number of tasks.
 */
#include "cli/batch/commands.h"
#include "cli/batch/job_folder.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::batch {

namespace {

namespace fs = std::filesystem;

// Zero is refused along with signs, trailing text and overflow: "12x" stops before the end of the
// text. submit() relies on this to let 0 stand for an option that was not given.
bool whole_number(std::string_view text, std::uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value > 0;
}

// tavrel-inspect beside this program (the build tree, /usr/bin), else the
// one on the search path of each node.
std::string inspect_program()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = self.parent_path() / "tavrel-inspect";
        if (::access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
    return "tavrel-inspect";
}

// The script every task runs. Paths reach the shell only as quoted words;
// the task's own number and size come from Slurm's variables.
std::string job_script(const JobFolder& folder, std::uint64_t cpus)
{
    // The number of tasks is at least 1 here, so the subtraction cannot wrap: 8 tasks make the
    // array 0-7, and task 3 reads shard 3/8.
    const std::string last = std::to_string(folder.tasks - 1);
    std::string text =
        "#!/bin/sh\n"
        "# Made by tavrel-batch submit. Each task of the array reads its share of\n"
        "# the list into its own part and, run again (requeued after a node\n"
        "# failure or a time limit, or by hand: sbatch --array=K job.sh), goes on\n"
        "# from the part's last whole line.\n"
        "#SBATCH --job-name=tavrel-batch\n"
        "#SBATCH --array=0-" + last + "\n"
        "#SBATCH --cpus-per-task=" + std::to_string(cpus) + "\n"
        "#SBATCH --requeue\n"
        "#SBATCH --output=/dev/null\n"
        "set -eu\n"
        "dir=" + shell_quoted(folder.dir) + "\n"
        "task=${SLURM_ARRAY_TASK_ID:?run this as a task of a Slurm job array}\n"
        "exec " + shell_quoted(inspect_program()) + " --quiet --files-from \"$dir/manifest\"" +
        (folder.separator == '\0' ? " --null" : "") + " --shard \"$task/" + std::to_string(folder.tasks) +
        "\" --jobs \"${SLURM_CPUS_PER_TASK:-1}\" --resume \"$dir/part-$task.jsonl\" 2>>\"$dir/task-$task.log\"\n";
    return text;
}

// The text goes to a second name that is then renamed over the first, so a task starting meanwhile
// reads the old file or the whole new one. The mode is set before the rename, not after the script
// already has its final name.
void write_file(const std::string& path, const std::string& text, mode_t mode)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // The destructor would swallow a late write error, so the flush is checked while the
        // stream is still open.
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary);
    }
    ::chmod(temporary.c_str(), mode);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

int submit(const std::vector<std::string>& args)
{
    std::optional<std::string> manifest, out;
    std::uint64_t tasks = 0, cpus = 0;
    char separator = '\n';
    std::vector<std::string> sbatch_options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // Taking the next argument moves i on, so the loop does not read a value as an option. At
        // the end of the list it gives nothing, which --manifest and --out leave to the check
        // after the loop.
        const auto take = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        if (name == "--") {
            sbatch_options.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (name == "--manifest") {
            manifest = take();
        } else if (name == "--out") {
            out = take();
        } else if (name == "--tasks") {
            const auto text = take();
            if (!text || !whole_number(*text, tasks))
                return usage_error("--tasks needs a whole number of at least 1");
        } else if (name == "--cpus-per-task") {
            const auto text = take();
            if (!text || !whole_number(*text, cpus))
                return usage_error("--cpus-per-task needs a whole number of at least 1");
        } else if (name == "-0" || name == "--null") {
            separator = '\0';
        } else {
            return usage_error("unknown submit option " + args[i]);
        }
    }
    if (!manifest || manifest->empty() || !out || out->empty() || tasks == 0 || cpus == 0)
        return usage_error("submit needs --manifest, --tasks, --cpus-per-task and --out");
    struct stat status {};
    if (::stat(manifest->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return usage_error("the manifest " + *manifest + " is no file (every node reads it by its path)");

    std::error_code error;
    fs::create_directories(*out, error);
    if (error)
        return usage_error("cannot make " + *out + ": " + error.message());
    JobFolder folder;
    // canonical() needs an existing path, hence after the folder is made. The script carries this
    // absolute path, so it does not depend on the directory a task starts in.
    folder.dir = fs::canonical(*out).string();
    folder.tasks = tasks;
    folder.separator = separator;
    const std::string list = fs::canonical(*manifest).string();

    if (::access(folder.settings_file().c_str(), F_OK) == 0) {
        // Submitting into a batch folder again runs its tasks again, each
        // going on from its part: only with the very same list and split.
        const JobFolder earlier = read_job_folder(folder.dir);
        const fs::path earlier_list = fs::read_symlink(folder.manifest(), error);
        // Another split would mix shards in a part: with 8 tasks part 3 holds entries 3, 11 and
        // 19, with 16 it would hold 3, 19 and 35. The cpus are not compared, since they do not
        // change which entries a task takes.
        if (earlier.tasks != tasks || earlier.separator != separator || error || earlier_list != list)
            return usage_error(folder.dir + " holds a batch of " + std::to_string(earlier.tasks) +
                               " tasks over " + (error ? std::string("another list") : earlier_list.string()) +
                               ": give another --out");
    } else {
        // A link without settings can be left from an attempt that stopped between the two steps;
        // it has to go, as create_symlink() fails on a name that exists.
        fs::remove(folder.manifest(), error);
        fs::create_symlink(list, folder.manifest());
        write_file(folder.settings_file(),
                   "tasks=" + std::to_string(tasks) + "\nseparator=" + (separator == '\0' ? "nul" : "newline") + "\n",
                   0644);
    }
    write_file(folder.script(), job_script(folder, cpus), 0755);

    // Everything a path or a number steers goes to sbatch as its own
    // argument, never through a shell.
    std::vector<std::string> command = {"sbatch",
                                        "--parsable",
                                        "--job-name=tavrel-batch",
                                        "--array=0-" + std::to_string(tasks - 1),
                                        "--cpus-per-task=" + std::to_string(cpus),
                                        "--requeue",
                                        "--output=/dev/null"};
    // These come before the script, because sbatch hands whatever follows the script's name to the
    // script itself.
    command.insert(command.end(), sbatch_options.begin(), sbatch_options.end());
    command.push_back(folder.script());
    bool recorded = false;
    // Acts once, on the first whole line, so the id is not stored twice. Without a semicolon
    // find() gives npos and min() picks the newline, so "12345" and "12345;cluster" both give
    // 12345.
    const auto record = [&](const std::string& so_far) {
        const auto newline = so_far.find('\n');
        if (recorded || newline == std::string::npos)
            return;
        recorded = true;
        // "12345" or "12345;cluster"
        const std::string id = so_far.substr(0, std::min(newline, so_far.find(';')));
        std::ofstream(folder.jobs_file(), std::ios::app) << id << '\n';
        std::printf("%s\n", id.c_str());
        std::fflush(stdout);
    };
    const CommandResult result = run_command(command, record);
    if (!result.started) {
        std::fprintf(stderr, "tavrel-batch: cannot run sbatch: %s\n", result.err.c_str());
        return 1;
    }
    // Output that ended without a newline has not been recorded yet; the added one makes it a
    // whole line.
    if (!result.out.empty())
        record(result.out + "\n");
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    return result.status == 0 ? 0 : 1;
}

}  // namespace tavrel::batch
