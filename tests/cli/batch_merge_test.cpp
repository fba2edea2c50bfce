#include "support/temp_dir.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const char* program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A batch folder as submit lays it out, its parts written by tavrel-inspect
// runs of each shard, as the tasks of the job array run it: merging needs no
// scheduler.
struct Batch {
    TempDir dir;
    std::string list;
    std::string folder;
    int tasks;

    Batch(int task_count, const std::string& names) : tasks(task_count)
    {
        list = dir.write("list0", names);
        folder = dir.path("batch");
        std::filesystem::create_directory(folder);
        std::filesystem::create_symlink(list, folder + "/manifest");
        std::ofstream(folder + "/batch.conf") << "tasks=" << tasks << "\nseparator=nul\n";
    }
    std::string part(int task) const { return folder + "/part-" + std::to_string(task) + ".jsonl"; }
    Outcome run_task(int task) const
    {
        return run(TAVREL_BIN_DIR "/tavrel-inspect",
                   {"--files-from", q(list), "-0", "--shard", q(std::to_string(task) + "/" + std::to_string(tasks)),
                    "--resume", q(part(task))});
    }
    Outcome merge() const { return run(TAVREL_BIN_DIR "/tavrel-batch", {"merge", q(folder)}); }
};

}  // namespace

// The merge is the one-machine run byte for byte; a task not finished, or
// its torn last line, leaves paths without a line, each named, and exit 1.
TEST(BatchMerge, PartsMergeToTheOneMachineRunAndMissingPathsAreNamed)
{
    TempDir files;
    std::string names;
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i)
        paths.push_back(files.write("f" + std::to_string(i) + (i == 4 ? "\nnewline" : i == 5 ? "\xff" : "") + ".txt",
                                    std::to_string(i)));
    paths.push_back(files.path("missing.txt"));
    for (const std::string& path : paths)
        names += path + '\0';
    const Batch batch(4, names);
    const Outcome local = run(TAVREL_BIN_DIR "/tavrel-inspect", {"--files-from", q(batch.list), "-0"});
    ASSERT_EQ(local.status, 0);

    for (int task : {0, 1, 3})
        ASSERT_EQ(batch.run_task(task).status, 0);
    // Task 2 (entries 2, 6, 10) has not run: its three paths are named.
    Outcome merged = batch.merge();
    EXPECT_EQ(merged.status, 1);
    for (const std::string name : {"/f2.txt\"", "/f6.txt\"", "/f10.txt\""})
        EXPECT_NE(merged.err.find("tavrel-batch: no line for \"" + files.root() + name), std::string::npos)
            << merged.err;
    EXPECT_NE(merged.err.find("3 of 12 paths have no line"), std::string::npos) << merged.err;

    ASSERT_EQ(batch.run_task(2).status, 0);
    // A torn last line is no line: its path is missing until the task runs again.
    const std::string whole = read_all(batch.part(1));
    std::ofstream(batch.part(1), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 5);
    merged = batch.merge();
    EXPECT_EQ(merged.status, 1);
    EXPECT_NE(merged.err.find("no line for \"" + files.root() + "/f9.txt\""), std::string::npos) << merged.err;
    EXPECT_EQ(merged.err.find("/f5"), std::string::npos) << merged.err;

    ASSERT_EQ(batch.run_task(1).status, 0);
    merged = batch.merge();
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out, local.out);
}

// Lines of paths that are not the list's (a part from another batch) are
// never taken for its own.
TEST(BatchMerge, LinesOfAnotherListAreRefused)
{
    TempDir files;
    const std::string a = files.write("a.txt", "a");
    const std::string b = files.write("b.txt", "b");
    const Batch batch(2, a + '\0' + b + '\0');
    ASSERT_EQ(batch.run_task(0).status, 0);
    ASSERT_EQ(batch.run_task(1).status, 0);
    std::filesystem::rename(batch.part(0), batch.dir.path("kept"));
    std::filesystem::rename(batch.part(1), batch.part(0));
    std::filesystem::rename(batch.dir.path("kept"), batch.part(1));
    const Outcome merged = batch.merge();
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.out, "");
    EXPECT_NE(merged.err.find("no line for \"" + a + "\""), std::string::npos) << merged.err;
    EXPECT_NE(merged.err.find("part-0.jsonl has lines the list does not ask for"), std::string::npos) << merged.err;

    for (const QStringList& args : {QStringList{"merge"}, QStringList{"status"}, QStringList{"merge", "a", "b"},
                                    QStringList{}, QStringList{"frobnicate"},
                                    QStringList{"submit", "--tasks", "0", "--cpus-per-task", "1", "--out", "d"}}) {
        const Outcome usage = run(TAVREL_BIN_DIR "/tavrel-batch", args);
        EXPECT_EQ(usage.status, 2) << args.join(' ').toStdString();
        EXPECT_NE(usage.err.find("usage: tavrel-batch"), std::string::npos) << usage.err;
    }
    const Outcome not_a_batch = run(TAVREL_BIN_DIR "/tavrel-batch", {"merge", q(files.root())});
    EXPECT_EQ(not_a_batch.status, 1);
    EXPECT_NE(not_a_batch.err.find("holds no batch"), std::string::npos) << not_a_batch.err;
}
