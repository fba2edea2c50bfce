#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrel::batch {

// The folder of one batch, shared by every node (the same path on each):
//   manifest        symbolic link to the list, by its absolute path
//   batch.conf      the number of tasks and how the list's names end
//   job.sh          the script each task runs; sbatch --array=K job.sh
//                   runs task K again by hand
//   jobs            the Slurm job ids of every submission, one a line
//   part-K.jsonl    the lines of task K, in the order of its share
//   task-K.log      what task K wrote on standard error
struct JobFolder {
    std::string dir;  // absolute
    std::uint64_t tasks = 1;
    char separator = '\n';

    std::string manifest() const { return dir + "/manifest"; }
    std::string script() const { return dir + "/job.sh"; }
    std::string part(std::uint64_t task) const { return dir + "/part-" + std::to_string(task) + ".jsonl"; }
    std::string jobs_file() const { return dir + "/jobs"; }
    std::string settings_file() const { return dir + "/batch.conf"; }
};

// The batch in `dir`; throws with a message when it holds none.
JobFolder read_job_folder(const std::string& dir);

// The job ids that `jobs` lists, oldest first; none when there is no file.
std::vector<std::string> job_ids(const JobFolder& folder);

// `text` as one word for sh, whatever bytes it holds.
std::string shell_quoted(const std::string& text);

// What a command printed and how it ended; the command runs without a shell.
struct CommandResult {
    bool started = false;
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};
// `on_output` sees standard output as it comes (sbatch --wait prints the
// job id long before it ends).
CommandResult run_command(const std::vector<std::string>& argv,
                          const std::function<void(const std::string& out_so_far)>& on_output = {});

}  // namespace tavrel::batch
