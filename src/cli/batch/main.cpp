// tavrel-batch: tavrel-inspect over one list on many machines, as a Slurm
// job array whose tasks each take a share of the list, and the one report
// merged back from their parts.

#include "cli/batch/commands.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace tavrel::batch {

constexpr std::string_view USAGE =
    "usage: tavrel-batch submit --manifest LIST --tasks N --cpus-per-task C --out DIR\n"
    "                           [-0] [-- SBATCH OPTION...]\n"
    "       tavrel-batch status DIR\n"
    "       tavrel-batch merge DIR\n"
    "submit  writes DIR/job.sh, a Slurm job array of N tasks, and submits it:\n"
    "        task K runs tavrel-inspect on share K of LIST with C jobs into\n"
    "        DIR/part-K.jsonl, going on from there when it is run again\n"
    "        -0, --null   the names in LIST end with NUL bytes (find -print0)\n"
    "        the SBATCH OPTIONs after -- go to sbatch as they are\n"
    "status  shows each task's files done of its share, and failed tasks\n"
    "merge   writes the one report, in LIST's order, on standard output; exits\n"
    "        with 1 and names every path that has no line yet\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

// Bad usage gives 2, kept apart from the 1 that main() returns when a command throws. The length
// is passed to the format because a string_view need not end in a NUL byte.
int usage_error(const std::string& problem)
{
    std::fprintf(stderr, "tavrel-batch: %s\n%.*s", problem.c_str(), static_cast<int>(USAGE.size()), USAGE.data());
    return 2;
}

}  // namespace tavrel::batch

int main(int argc, char** argv)
{
    using namespace tavrel::batch;
    if (argc < 2)
        return usage_error("no command given");
    const std::string_view command = argv[1];
    if (command == "--help") {
        std::fwrite(USAGE.data(), 1, USAGE.size(), stdout);
        // Output is buffered, so a full disk may show only at the flush; its result decides the
        // exit status.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (command == "--version") {
        std::printf("tavrel-batch %s\n", TAVREL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // argc is at least 2 here, so the range is valid and simply empty when the command stands
    // alone; status and merge answer that with the usage.
    const std::vector<std::string> args(argv + 2, argv + argc);
    // A command reports trouble by throwing, for example when the folder holds no batch; one
    // message and exit status 1 come of it. A name that matches none of the three leaves the block
    // and ends in the usage.
    try {
        if (command == "submit")
            return submit(args);
        if (command == "status")
            return status(args);
        if (command == "merge")
            return merge(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavrel-batch: %s\n", error.what());
        return 1;
    }
    return usage_error("unknown command " + std::string(command));
}
