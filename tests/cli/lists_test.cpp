#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run_program(const char* program, const QStringList& args, const std::string& input = {},
                bool hooks = false)
{
    QProcess process;
    // Only the test build's workers obey the test hooks.
    if (hooks && std::string_view(program) == TAVREL_BIN_DIR "/tavrel-inspect")
        program = TAVREL_TEST_BIN_DIR "/tavrel-inspect";
    process.start(program, args);
    process.waitForStarted();
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

Outcome inspect(const QStringList& args, const std::string& input = {})
{
    return run_program(TAVREL_BIN_DIR "/tavrel-inspect", args, input);
}

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> lines_of(const std::string& out)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start))
        lines.push_back(out.substr(start, end - start + 1));
    return lines;
}

// Files whose names a list must carry as they are: a newline and a quote in
// a name, bytes that are not UTF-8, a path that does not exist, a folder.
struct OddFiles {
    TempDir dir;
    std::vector<std::string> paths;

    OddFiles()
    {
        paths.push_back(dir.write("plain.txt", "some text\n"));
        paths.push_back(dir.write("two\nlines \"quoted\".csv", "a,b\n1,2\n"));
        paths.push_back(dir.write("latin1-\xe9t\xe9.json", "{\"k\": 1}"));
        paths.push_back(dir.path("not there.pdf"));
        paths.push_back(dir.write("\xff\xfe.bin", std::string("\0\x01\x02", 3)));
        std::filesystem::create_directory(dir.path("a folder"));
        paths.push_back(dir.path("a folder"));
        for (int i = 0; i < 8; ++i)
            paths.push_back(dir.write("n" + std::to_string(i) + ".toml", "k = " + std::to_string(i) + "\n"));
    }
    // QTemporaryDir cannot remove names that are not UTF-8.
    ~OddFiles() { std::filesystem::remove_all(dir.root()); }

    // The list as find -print0 writes it.
    std::string nul_list() const
    {
        std::string list;
        for (const std::string& path : paths)
            list += path + '\0';
        return list;
    }
};

}  // namespace

// The NUL-separated list gives the same lines as the names on the command
// line, one per entry in list order, the missing path with its usual report;
// shards 0..N-1 of it together hold every line exactly once, entry i in
// shard i mod N.
TEST(InspectLists, ShardsOfANulListCoverItOnceInOrder)
{
    const OddFiles files;
    const std::string list_file = files.dir.write("list0", files.nul_list());
    const Outcome whole = inspect({"--files-from", q(list_file), "-0", "--jobs", "3"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto expected = lines_of(whole.out);
    ASSERT_EQ(expected.size(), files.paths.size());
    const std::string root = "{\"file\":\"" + files.dir.root();
    EXPECT_TRUE(expected[1].starts_with(root + "/two\\nlines \\\"quoted\\\".csv\",\"metadata\":{\"File:FileName\""))
        << expected[1];
    EXPECT_TRUE(expected[3].starts_with(root + "/not there.pdf\",\"metadata\":{},\"integrity\":{\"Scan:Status\":"
                                               "\"CRITICAL FAILURE ❌\""))
        << expected[3];
    // Read by its own bytes, shown with U+FFFD.
    EXPECT_TRUE(expected[4].starts_with(root + "/\uFFFD\uFFFD.bin\",\"metadata\":{\"File:FileName\":\"\uFFFD\uFFFD.bin\","
                                               "\"File:FileSize\":\"3 B\""))
        << expected[4];
    EXPECT_EQ(inspect({"--null", "--files-from", "-", "--jobs", "1"}, files.nul_list()).out, whole.out);

    for (const int count : {1, 3, 7}) {
        std::vector<std::vector<std::string>> shards;
        for (int index = 0; index < count; ++index) {
            const std::string shard = std::to_string(index) + "/" + std::to_string(count);
            const Outcome part = inspect({"--files-from", q(list_file), "-0", "--shard", q(shard)});
            EXPECT_EQ(part.status, 0) << shard << part.err;
            shards.push_back(lines_of(part.out));
        }
        std::vector<std::size_t> taken(static_cast<std::size_t>(count), 0);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto& shard = shards[i % static_cast<std::size_t>(count)];
            auto& next = taken[i % static_cast<std::size_t>(count)];
            ASSERT_LT(next, shard.size()) << "entry " << i << " of " << count << " shards";
            EXPECT_EQ(shard[next++], expected[i]) << "entry " << i << " of " << count << " shards";
        }
        for (int index = 0; index < count; ++index)
            EXPECT_EQ(taken[static_cast<std::size_t>(index)], shards[static_cast<std::size_t>(index)].size())
                << "shard " << index << "/" << count << " has lines of no entry";
    }
}

// One name a line: blank lines name nothing, the last line may lack its
// newline, and a name is taken byte for byte (a trailing space stays).
TEST(InspectLists, LineListsSkipBlankLinesAndKeepNamesAsBytes)
{
    TempDir dir;
    const std::string a = dir.write("a.txt", "a");
    const std::string spaced = dir.write("b.txt ", "b");
    const Outcome run = inspect({"--files-from", "-"}, "\n" + a + "\n\n" + spaced + "\n" + a);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("{\"file\":\"" + a + "\""));
    EXPECT_TRUE(lines[1].starts_with("{\"file\":\"" + spaced + "\",\"metadata\":{\"File:FileName\":\"b.txt \""))
        << lines[1];
    EXPECT_EQ(lines[2], lines[0]);
}

// A run cut anywhere, even inside a line, goes on to the same output: whole
// lines are kept, a torn last one is read again.
TEST(InspectLists, ResumeAfterATornLastLineEndsLikeAWholeRun)
{
    const OddFiles files;
    const std::string list = files.dir.write("list0", files.nul_list());
    const Outcome whole = inspect({"--files-from", q(list), "-0"});
    ASSERT_EQ(whole.status, 0);
    const auto lines = lines_of(whole.out);
    const std::size_t two_lines = lines[0].size() + lines[1].size();
    for (const std::size_t cut : {std::size_t(0), std::size_t(1), lines[0].size() - 1, two_lines,
                                  two_lines + 9, whole.out.size() - 2, whole.out.size()}) {
        const std::string out = files.dir.write("out.jsonl", whole.out.substr(0, cut));
        const Outcome resumed = inspect({"--files-from", q(list), "-0", "--resume", q(out)});
        EXPECT_EQ(resumed.status, 0) << "cut at " << cut << ": " << resumed.err;
        EXPECT_EQ(resumed.out, "");
        EXPECT_EQ(read_all(out), whole.out) << "cut at " << cut;
    }
    // A missing OUT is made.
    const std::string fresh = files.dir.path("fresh.jsonl");
    EXPECT_EQ(inspect({"--files-from", q(list), "-0", "--resume", q(fresh)}).status, 0);
    EXPECT_EQ(read_all(fresh), whole.out);
}

// With a shard, OUT holds that shard's lines; resuming a killed run of it
// gives the shard's lines once each, in order.
TEST(InspectLists, ResumeAKilledShardRun)
{
    TempDir dir;
    std::string list;
    for (int i = 0; i < 12; ++i)
        list += (i == 7 ? dir.write("tavrel-test-hook-slow-30000.txt", "x")
                        : dir.write("f" + std::to_string(i) + ".txt", std::to_string(i))) +
                "\n";
    const std::string list_file = dir.write("list", list);
    const std::string out = dir.path("part-1.jsonl");

    QProcess killed;
    killed.start(TAVREL_TEST_BIN_DIR "/tavrel-inspect",
                 {"--files-from", q(list_file), "--shard", "1/3", "--jobs", "2", "--resume", q(out)});
    ASSERT_TRUE(killed.waitForStarted());
    // Shard 1 is entries 1, 4, 7, 10: the first two finish, the slow one holds
    // the run until it is killed.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (lines_of(read_all(out)).size() < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(20ms);
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    killed.waitForFinished();
    ASSERT_EQ(lines_of(read_all(out)).size(), 2u) << read_all(out);

    // Without the test hooks the slow file is read at once.
    const Outcome resumed = inspect({"--files-from", q(list_file), "--shard", "1/3", "--resume", q(out)});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    const Outcome fresh = inspect({"--files-from", q(list_file), "--shard", "1/3"});
    EXPECT_EQ(read_all(out), fresh.out);
    EXPECT_EQ(lines_of(fresh.out).size(), 4u);
}

// OUT written from another list, or not by this program, is refused and left
// untouched.
TEST(InspectLists, ResumeRefusesAnotherListsOutput)
{
    TempDir dir;
    const std::string a = dir.write("a.txt", "a");
    const std::string b = dir.write("b.txt", "b");
    const Outcome of_a = inspect({"--", q(a)});
    for (const std::string& text : {of_a.out, "not a report\n" + of_a.out, of_a.out + of_a.out + of_a.out}) {
        const std::string out = dir.write("out.jsonl", text);
        const Outcome run = inspect({"--files-from", "-", "--resume", q(out)}, b + "\n" + a + "\n");
        EXPECT_EQ(run.status, 2) << text;
        EXPECT_NE(run.err.find("out.jsonl line 1"), std::string::npos) << run.err;
        EXPECT_EQ(read_all(out), text);
    }
}

// One engine alone: its member is the same as in the whole line, the other
// member is absent; the file member and the order of members are kept.
TEST(InspectLists, OnlyOneEngine)
{
    TempDir dir;
    const std::vector<std::string> files = {TAVREL_TEST_DATA "/media/tone.flac", TAVREL_TEST_DATA "/media/film.mp4",
                                            dir.write("t.csv", "a,b\n1,2\n"), dir.path("missing.txt")};
    QStringList args;
    for (const std::string& file : files)
        args << q(file);
    const auto both = lines_of(inspect(args).out);
    const auto metadata = lines_of(inspect(QStringList{"--only", "metadata"} + args).out);
    const auto integrity = lines_of(inspect(QStringList{"--only=integrity"} + args).out);
    ASSERT_EQ(both.size(), files.size());
    ASSERT_EQ(metadata.size(), files.size());
    ASSERT_EQ(integrity.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto split = both[i].find(",\"integrity\":");
        ASSERT_NE(split, std::string::npos);
        EXPECT_EQ(metadata[i], both[i].substr(0, split) + "}\n");
        const auto metadata_start = both[i].find(",\"metadata\":");
        EXPECT_EQ(integrity[i], both[i].substr(0, metadata_start) + both[i].substr(split));
    }
    // A reader that crashes costs the one member asked for its failure report.
    const std::string crashing = dir.write("tavrel-test-hook-segv.txt", "x");
    const Outcome crashed = run_program(TAVREL_BIN_DIR "/tavrel-inspect", {"--only", "metadata", q(crashing)}, {}, true);
    EXPECT_NE(crashed.out.find(",\"System:Error\":\"the reader crashed: SIGSEGV\",\"System:Status\":\"Engine Error\"}}\n"),
              std::string::npos)
        << crashed.out;
    const Outcome crashed_check =
        run_program(TAVREL_BIN_DIR "/tavrel-inspect", {"--only", "integrity", q(crashing)}, {}, true);
    EXPECT_EQ(crashed_check.out, "{\"file\":\"" + crashing + "\",\"integrity\":{\"System:Readability\":\"Accessible ✅\","
                                 "\"System:File Size Validation\":\"Valid (1 bytes) ✅\",\"Scan:Status\":\"ENGINE CRASH ❌\","
                                 "\"Scan:ErrorMessage\":\"the reader crashed: SIGSEGV\"}}\n");
}

TEST(InspectLists, UsageErrors)
{
    TempDir dir;
    const std::string a = dir.write("a.txt", "a");
    const std::vector<QStringList> cases = {
        {"--shard", "3/3", q(a)},         {"--shard", "1/0", q(a)},      {"--shard", "x", q(a)},
        {"--shard", "-1/3", q(a)},        {"--only", "preview", q(a)},   {"--only"},
        {"--files-from", "-", q(a)},      {"-0", q(a)},                  {"-r", "--files-from", "-"},
        {"--files-from", q(dir.path("no such list"))},                   {"--resume"},
        {"--files-from", q(dir.root()), "--resume", q(dir.path("o"))},
    };
    for (const QStringList& args : cases) {
        const Outcome run = inspect(args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(run.out, "") << args.join(' ').toStdString();
        EXPECT_NE(run.err, "") << args.join(' ').toStdString();
    }
}
