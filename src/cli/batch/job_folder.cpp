/*
 * Reads a batch folder back from disk and runs outside commands for the batch tools.
 * read_job_folder() comes first: the folder's file names are built from the absolute path it
 * stores, and job_ids() takes its result. run_command() stands apart from the folder and tells of
 * a command that fails through its result instead of throwing.
 */
#include "cli/batch/job_folder.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavrel::batch {

JobFolder read_job_folder(const std::string& dir)
{
    JobFolder folder;
    // realpath() allocates its result, so the text is copied before the free; it also fails for a
    // folder that does not exist.
    char* absolute = ::realpath(dir.c_str(), nullptr);
    if (!absolute)
        throw std::runtime_error("cannot open the batch folder " + dir + ": " + std::strerror(errno));
    folder.dir = absolute;
    std::free(absolute);
    std::ifstream settings(folder.settings_file());
    if (!settings)
        throw std::runtime_error(dir + " holds no batch (no batch.conf): was it made by tavrel-batch submit?");
    std::string line;
    bool have_tasks = false;
    while (std::getline(settings, line)) {
        if (line.starts_with("tasks=")) {
            const std::string_view number = std::string_view(line).substr(6);
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), folder.tasks);
            // The number must fill the rest of the line: 12 passes, while 12x, an empty value, 0
            // and an overflow do not. Zero has to be refused because merge takes list positions
            // modulo this count.
            have_tasks = error == std::errc() && end == number.data() + number.size() && folder.tasks > 0;
        } else if (line == "separator=nul") {
            folder.separator = '\0';
        }
    }
    if (!have_tasks)
        throw std::runtime_error(folder.settings_file() + " names no number of tasks");
    return folder;
}

std::vector<std::string> job_ids(const JobFolder& folder)
{
    std::vector<std::string> ids;
    std::ifstream file(folder.jobs_file());
    std::string line;
    while (std::getline(file, line))
        if (!line.empty())
            ids.push_back(line);
    return ids;
}

std::string shell_quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

CommandResult run_command(const std::vector<std::string>& argv,
                          const std::function<void(const std::string& out_so_far)>& on_output)
{
    CommandResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input, the command cannot wait for the terminal or eat this program's
    // input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // Both write ends are closed next, before any reading: while this process held one, that pipe
    // would never report its end and the loop below would not finish.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (spawned == 0) {
        result.started = true;
        // Both pipes are drained together; reading one to its end first could block the command on
        // the other once that is full.
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&result.out, &result.err};
        int open = 2;
        char buffer[65536];
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                    if (i == 0 && on_output)
                        on_output(result.out);
                } else if (n == 0 || errno != EINTR) {
                    // poll() skips negative descriptors, so a finished pipe drops out while the
                    // other goes on.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A command killed by a signal gives -1, the same as one that never started; the started
        // flag tells them apart.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        result.err = std::strerror(spawned);
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
}

}  // namespace tavrel::batch
