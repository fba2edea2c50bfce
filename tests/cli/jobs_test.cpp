/*
 * Tests how tavrel-inspect schedules its worker processes and what a caller sees of it: output
 * order under parallel jobs, folder walks, time limits, crashes, interruption and progress. Most
 * tests build files in a temporary folder, run the program to its end through one helper, then
 * split the output into lines and match them to the inputs by index. The tests that stop a run
 * midway drive QProcess themselves and search /proc for workers carrying the program's pid. File
 * names starting with "tavrel-test-hook-" make a worker sleep or crash, which works only with the
 * test build.
 */
#include "support/temp_dir.h"

#include "core/json_text.h"
#include "core/tag_map.h"
#include "model/file_facts.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct CliRun {
    int status;
    QProcess::ExitStatus how;
    std::string out;
    std::string err;
};

// The command line beside the test build of the worker, which obeys the
// test hooks (files named "tavrel-test-hook-..."), and the one that ships.
constexpr const char* HOOKED_INSPECT = TAVREL_TEST_BIN_DIR "/tavrel-inspect";
constexpr const char* INSPECT = TAVREL_BIN_DIR "/tavrel-inspect";

// Runs the test build unless told otherwise; tests that need no hook pass INSPECT to check the
// program that ships.
CliRun inspect(const QStringList& args, const char* program = HOOKED_INSPECT)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(120000);
    return {process.exitCode(), process.exitStatus(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// QString::fromStdString decodes UTF-8, so a name must be valid UTF-8 to reach the program
// unchanged.
QStringList q(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list)
        out << QString::fromStdString(s);
    return out;
}

// Returns the lines without their newlines. Text after the last newline is dropped, so "a\nb"
// gives only "a" and an unfinished line shows up as a wrong count.
std::vector<std::string> lines_of(const std::string& out)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start))
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// Cuts the file name out of a report line, still in its JSON-escaped form. The opening {"file":"
// is 9 characters long, so the name starts at index 9 and runs to the metadata member. A line of
// another shape comes back whole behind a "?", which equals no path and so shows the line in the
// failure message.
std::string file_member(const std::string& line)
{
    const auto end = line.find("\",\"metadata\"");
    return line.starts_with("{\"file\":\"") && end != std::string::npos ? line.substr(9, end - 9) : "?" + line;
}

// The live workers (a zombie counts as ended) of the front end `cli`: the
// processes started with "--parent CLI", the worker template among them.
std::vector<pid_t> workers_of(qint64 cli)
{
    // In /proc the arguments are separated by NUL bytes. The explicit length 10 (two NULs around
    // the 8 characters of --parent) is needed because a plain C string would end at the first NUL.
    // The NUL after the number keeps pid 12 from matching 123.
    const std::string needle = std::string("\0--parent\0", 10) + std::to_string(cli) + '\0';
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Process folders have all-digit names; this skips the rest, such as "self", and makes the
        // later std::stoi valid.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end between the listing and this read; the text is then empty and the
        // search below passes over it.
        std::ifstream cmdline_file(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(cmdline_file)), {});
        if (cmdline.find(needle) == std::string::npos)
            continue;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat_text((std::istreambuf_iterator<char>(stat_file)), {});
        // The command name stands in parentheses and may itself hold spaces or a ")", so the last
        // ")" is the one that closes it. The state letter follows after one space: in "7 (a) b) Z
        // 1" it is the Z two characters past the last ")".
        const auto paren = stat_text.rfind(')');
        if (paren != std::string::npos && paren + 2 < stat_text.size() && stat_text[paren + 2] == 'Z')
            continue;
        found.push_back(std::stoi(name));
    }
    return found;
}

// Polls every 20 ms until the condition holds or the limit has passed. The condition is tested
// before the clock, so it gets at least one try even with a zero limit.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace

// Files that finish in the reverse of their order still print in the order
// given, and the output is the same for every number of jobs.
TEST(InspectJobs, SameOutputInTheGivenOrderForEveryJobCount)
{
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        // The numbers fall from 600 for the first file to 100 for the last, so parallel workers
        // finish the later ones sooner. The plain files in between are ready at once and must wait
        // for their turn to print.
        files.push_back(dir.write("tavrel-test-hook-slow-" + std::to_string(600 - 100 * i) + ".txt", "slow"));
        files.push_back(dir.write("plain" + std::to_string(i) + ".json", "[" + std::to_string(i) + "]"));
    }
    files.push_back(dir.path("missing.txt"));
    // The run with a single job is the reference; its own order is checked against the inputs
    // before other runs are compared with it.
    const CliRun one = inspect(QStringList({"--jobs", "1"}) + q(files));
    ASSERT_EQ(one.status, 0);
    const auto lines = lines_of(one.out);
    ASSERT_EQ(lines.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(file_member(lines[i]), files[i]);
    // 16 is more than the 13 files, so this also covers a run with more jobs than work.
    for (const char* jobs : {"2", "5", "16"}) {
        const CliRun many = inspect(QStringList({"--jobs", jobs}) + q(files));
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(many.out, one.out) << "--jobs " << jobs;
        EXPECT_EQ(many.err, "");
    }
    EXPECT_EQ(inspect(QStringList({"--jobs=3"}) + q(files)).out, one.out);
}

TEST(InspectJobs, RecursiveWalkInByteOrderListingLinksAndSpecialFiles)
{
    TempDir dir;
    const std::string root = dir.root();
    std::filesystem::create_directories(root + "/tree/b dir/deeper");
    std::filesystem::create_directories(root + "/elsewhere");
    dir.write("tree/b dir/deeper/x.txt", "x");
    dir.write("tree/b dir/a.txt", "a");
    dir.write("tree/Z.txt", "Z");
    dir.write("tree/a.txt", "a");
    dir.write("tree/\xc3\xa9.txt", "e");
    dir.write("elsewhere/hidden.txt", "not reached through the link");
    std::filesystem::create_directory_symlink(root + "/elsewhere", root + "/tree/link");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // walk that read it like a plain file would hang.
    ASSERT_EQ(::mkfifo((root + "/tree/fifo").c_str(), 0600), 0);
    // Names sort by their bytes at each level: "Z" (0x5A) comes before "a" (0x61), and the
    // two-byte é (0xC3 0xA9) after all ASCII names. A folder's contents stand at the place of its
    // name, so "b dir" falls between "a.txt" and "fifo". The file named on the command line
    // follows the walked tree, and hidden.txt appears just once because the link to its folder is
    // not entered.
    const std::vector<std::string> expected = {
        root + "/tree/Z.txt", root + "/tree/a.txt", root + "/tree/b dir/a.txt", root + "/tree/b dir/deeper/x.txt",
        root + "/tree/fifo", root + "/tree/link", root + "/tree/\xc3\xa9.txt", root + "/elsewhere/hidden.txt"};
    const CliRun walked = inspect({"-r", QString::fromStdString(root + "/tree"), QString::fromStdString(root + "/elsewhere/hidden.txt")}, INSPECT);
    ASSERT_EQ(walked.status, 0);
    const auto lines = lines_of(walked.out);
    ASSERT_EQ(lines.size(), expected.size()) << walked.out;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(file_member(lines[i]), expected[i]);
    // The same files named one by one give the same lines, but for the
    // link: named, it is followed.
    const auto named = lines_of(inspect(q(expected), INSPECT).out);
    ASSERT_EQ(named.size(), lines.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != root + "/tree/link") {
            EXPECT_EQ(named[i], lines[i]) << expected[i];
        }
    }
    // Index 5 is tree/link. Its two lines must differ: the walk describes the link, the named run
    // the folder it points to.
    EXPECT_NE(named[5], lines[5]);
    // Without -r a folder is one file of its own.
    EXPECT_EQ(lines_of(inspect({QString::fromStdString(root + "/tree")}, INSPECT).out).size(), 1u);
}

// A link met inside a walked folder is listed with its own facts and never
// read through, whatever it points at; one named on the command line is.
TEST(InspectJobs, WalkedLinksAreListedNotReadThrough)
{
    TempDir dir;
    const std::string secret = dir.write("secret.txt", "the secret\n");
    std::filesystem::create_directory(dir.path("tree"));
    // One link in the tree: its name, the path it points to, the metadata keys that must carry the
    // refusal text, and the expected scan status.
    struct Case {
        const char* name;
        std::string target;
        std::vector<const char*> refusal_keys;
        const char* status;
    };
    // The entries stand in byte order of their names, the order of the walk, so cases[i] belongs
    // to lines[i]. The extension of the link decides which keys and status are expected, even
    // though three links share one plain text target.
    const Case cases[] = {
        {"dangling", dir.path("nothing"), {"ParserWarning:MediaInfo"}, "UNSUPPORTED FORMAT 🔍"},
        {"notes.txt", secret, {"ParserWarning:MediaInfo", "ParserError:Text"}, "ENCODING ERROR ⚠️"},
        {"song.mp3", secret, {"ParserWarning:MediaInfo"}, "CORRUPT ❌"},
        {"table.csv", secret, {"ParserWarning:MediaInfo", "ParserError:CSV"}, "ENCODING ERROR ⚠️"},
    };
    for (const Case& c : cases)
        std::filesystem::create_symlink(c.target, dir.path(std::string("tree/") + c.name));
    const CliRun walked = inspect({"-r", "--preview", QString::fromStdString(dir.path("tree"))}, INSPECT);
    ASSERT_EQ(walked.status, 0);
    // Searches the whole output, previews included, so a leak through any member fails the test.
    EXPECT_EQ(walked.out.find("the secret"), std::string::npos) << walked.out;
    const auto lines = lines_of(walked.out);
    ASSERT_EQ(lines.size(), std::size(cases));
    const std::string refusal = "Not a regular file: a symbolic link; its content is not read.";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string link = dir.path(std::string("tree/") + c.name);
        struct stat own {};
        // lstat describes the link itself; stat would follow it, and would fail on the dangling
        // one.
        ASSERT_EQ(::lstat(link.c_str(), &own), 0);
        tavrel::TagMap metadata;
        // The expected File: members come from the program's own function, given the link's
        // status. The two checks after it pin permissions and size on their own, so an error
        // shared by both sides would not pass there unseen.
        tavrel::write_file_group(link, own, metadata);
        EXPECT_EQ(*metadata.find("File:FilePermissions"), "lrwxrwxrwx");
        // The size of a symbolic link is the length in bytes of the path it holds, not the size of
        // its target.
        EXPECT_EQ(*metadata.find("File:FileSize"), std::to_string(c.target.size()) + " B");
        // Named from its own status, as `file` names a link it does not follow.
        metadata.set("Identification:MIMEType", "inode/symlink");
        metadata.set("Identification:Description", "symbolic link");
        for (const char* key : c.refusal_keys)
            metadata.set(key, refusal);
        const std::string size = std::to_string(c.target.size());
        std::string expected = "{\"file\":\"" + link + "\",\"metadata\":";
        tavrel::append_json_object(expected, metadata);
        // A raw string ends at the first )" so the literal closing with "Valid ()" contributes
        // only "Valid (" and the next one adds " bytes)"; a size of 20 reads "Valid (20 bytes)".
        // The dangling link has no extension and gets the unsupported-format members, the others
        // the refusal as their error message.
        expected += R"(,"integrity":{"System:Readability":"Accessible ✅","System:File Size Validation":"Valid ()" + size +
                    R"( bytes) ✅","Scan:Status":")" + c.status + R"(",)" +
                    (c.status == std::string("UNSUPPORTED FORMAT 🔍")
                         ? R"("Analysis:Structure Matrix":"Raw byte check passed; no format-specific scanner available.",)"
                           R"("Scan:Evidence":"Not examined: no check reads this format; only its size was read"})"
                         : R"("Scan:ErrorMessage":")" + refusal + "\"}") +
                    R"(,"preview":{"page":"status","text":"No preview available: )" + refusal +
                    R"(","style":"color:#9E96D0;font-style:italic;font-size:14px;"}})";
        EXPECT_EQ(lines[i], expected);
    }

    // Named, with or without -r, the link is read through like the file.
    const QString notes = QString::fromStdString(dir.path("tree/notes.txt"));
    for (const QStringList& named : {QStringList{"-r", "--preview", notes}, QStringList{"--preview", notes}}) {
        const CliRun run = inspect(named, INSPECT);
        EXPECT_NE(run.out.find(R"("preview":{"page":"text","text":"the secret\n"})"), std::string::npos) << run.out;
        // A leading "-" marks a regular file, so these are the permissions of the target; the
        // link's own would start with "l".
        EXPECT_NE(run.out.find(R"("File:FilePermissions":"-rw)"), std::string::npos) << run.out;
    }
}

TEST(InspectJobs, AFileOverItsBudgetIsAReportNotAnError)
{
    TempDir dir;
    const std::string hung = dir.write("tavrel-test-hook-sleep", "zzz");
    const std::string fine = dir.write("fine.txt", "fine");
    // The limit applies to each file: the sleeping one is stopped after half a second, and the run
    // goes on to the next.
    const CliRun run = inspect({"--timeout", "0.5", QString::fromStdString(hung), QString::fromStdString(fine)});
    EXPECT_EQ(run.status, 0);
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    // Both halves of the report must give the reason, so the same text is looked for at the end of
    // the metadata and again in the integrity member.
    EXPECT_NE(lines[0].find(R"("System:Error":"the reader was stopped after 0.5 s","System:Status":"Engine Error"})"),
              std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("Scan:Status":"ENGINE CRASH ❌","Scan:ErrorMessage":"the reader was stopped after 0.5 s"})"),
              std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(R"("Scan:Status":"HEALTHY ✅")"), std::string::npos) << lines[1];
}

// A reader that crashes costs its own file one report; the files before and
// after it keep their whole lines.
TEST(InspectJobs, ACrashInTheMiddleLosesNoLine)
{
    TempDir dir;
    const std::string before = dir.write("before.txt", "before");
    const std::string crash = dir.write("tavrel-test-hook-segv", "x");
    const std::string after = dir.write("after.txt", "after");
    // With one job, the file after the crash can be read only if the run recovers from the lost
    // worker; with three, other workers are busy around the crash.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const CliRun run = inspect({"--jobs", jobs, QString::fromStdString(before), QString::fromStdString(crash),
                                    QString::fromStdString(after)});
        EXPECT_EQ(run.status, 0);
        const auto lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 3u) << run.out;
        EXPECT_NE(lines[0].find(R"("Scan:Status":"HEALTHY ✅")"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(R"("Scan:Status":"ENGINE CRASH ❌","Scan:ErrorMessage":"the reader crashed: SIGSEGV"})"),
                  std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find(R"("Scan:Status":"HEALTHY ✅")"), std::string::npos) << lines[2];
    }
}

// Interrupted, the front end leaves no worker behind, and the lines it had
// finished are already out.
TEST(InspectJobs, NoWorkerOutlivesAnInterruptedRun)
{
    TempDir dir;
    // The second and third entries are the same path, so two workers sleep at once while the first
    // file is finished.
    const QStringList files = {QString::fromStdString(dir.write("first.txt", "done first")),
                               QString::fromStdString(dir.write("tavrel-test-hook-sleep", "")),
                               QString::fromStdString(dir.path("tavrel-test-hook-sleep"))};
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess process;
        process.start(HOOKED_INSPECT, QStringList({"--jobs", "3"}) + files);
        ASSERT_TRUE(process.waitForStarted());
        // waitForReadyRead may return with part of a line, hence the loop. The line has to arrive
        // while the other two files are still sleeping, which shows that output is not held back
        // until the end.
        while (!process.canReadLine())
            ASSERT_TRUE(process.waitForReadyRead(10000));
        const std::string first = process.readLine().toStdString();
        EXPECT_TRUE(first.starts_with("{\"file\":\"" + files[0].toStdString())) << first;
        // Taken while the program runs, because QProcess reports 0 as the pid once it has ended.
        const qint64 cli = process.processId();
        // Three workers and the template they were forked from, which
        // must not outlive the run either.
        ASSERT_TRUE(wait_until([&] { return workers_of(cli).size() == 4; }));
        ::kill(static_cast<pid_t>(cli), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        // On Unix, QProcess reports CrashExit when a signal ended the child, so the program must
        // die of the signal and not turn it into an ordinary exit code.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        // Workers keep the old pid in their arguments after the front end is gone, so orphans are
        // still found. The short limit keeps a worker that merely finishes much later from
        // passing.
        EXPECT_TRUE(wait_until([&] { return workers_of(cli).empty(); }, 2s));
    }
}

TEST(InspectJobs, AClosedOutputEndsTheRunAndItsWorkers)
{
    TempDir dir;
    // head takes the first line and leaves; the next line, a second later,
    // meets a closed pipe. The group becomes tavrel-inspect, with its pid.
    const std::string pid_file = dir.path("inspect.pid");
    // $1 is the quick file, $2 the sleeping one, given twice, and $3 the pid file. exec keeps the
    // pid that was just written, and PIPESTATUS[0] is the status of the program's side of the
    // pipe, not of head.
    const std::string script = std::string("{ echo $BASHPID > \"$3\"; exec \"") + HOOKED_INSPECT +
                               "\" --jobs 3 --timeout 1 \"$1\" \"$2\" \"$2\"; } | head -c 10; echo \" ${PIPESTATUS[0]}\"";
    QProcess shell;
    // The argument after the script becomes $0, so the "bash" here is a placeholder that lets the
    // paths start at $1.
    shell.start("bash", {"-c", QString::fromStdString(script), "bash", QString::fromStdString(dir.write("first.txt", "1")),
                         QString::fromStdString(dir.write("tavrel-test-hook-sleep", "")), QString::fromStdString(pid_file)});
    ASSERT_TRUE(shell.waitForFinished(20000));
    // The first 10 bytes are the 9 of {"file":" and the "/" of the absolute path. A shell reports
    // death by a signal as 128 plus its number, so SIGPIPE (13 on Linux) gives 141.
    EXPECT_EQ(shell.readAllStandardOutput().toStdString(), "{\"file\":\"/ " + std::to_string(128 + SIGPIPE) + "\n");
    std::ifstream pid_text(pid_file);
    qint64 cli = 0;
    ASSERT_TRUE(pid_text >> cli);
    EXPECT_TRUE(wait_until([&] { return workers_of(cli).empty(); }, 2s));
}

TEST(InspectJobs, HelpVersionAndBadValues)
{
    const CliRun help = inspect({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--jobs N", "-r, --recursive", "--timeout SECONDS", "--progress", "--quiet", "--preview", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const CliRun version = inspect({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("tavrel-inspect ")) << version.out;
    // Covers zero, a word and a missing value for --jobs, and a negative number and a word for
    // --timeout. Each must be refused before any file is read, so standard output stays empty.
    for (const QStringList& bad : {QStringList{"--jobs", "0", "x"}, QStringList{"--jobs", "many", "x"},
                                   QStringList{"--jobs"}, QStringList{"--timeout", "-1", "x"},
                                   QStringList{"--timeout", "soon", "x"}}) {
        const CliRun run = inspect(bad);
        EXPECT_EQ(run.status, 2) << bad.join(' ').toStdString();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: tavrel-inspect"), std::string::npos);
    }
}

TEST(InspectJobs, ProgressOnlyWhenAskedOrOnATerminal)
{
    TempDir dir;
    // The slow file keeps the run going long enough for a progress line to be drawn while 0 of 1
    // files are done.
    const QString file = QString::fromStdString(dir.write("tavrel-test-hook-slow-700.txt", "slow"));
    const CliRun forced = inspect({"--progress", file});
    EXPECT_NE(forced.err.find("0/1 files"), std::string::npos) << forced.err;
    EXPECT_NE(forced.err.find("slowest: tavrel-test-hook-slow-700.txt"), std::string::npos) << forced.err;
    // A carriage return and the erase-to-end-of-line sequence come last, so no progress text is
    // left on the terminal.
    EXPECT_TRUE(forced.err.ends_with("\r\033[K")) << forced.err;
    EXPECT_EQ(lines_of(forced.out).size(), 1u);
    // Standard error is a pipe here, not a terminal, so progress stays off by default; the second
    // case shows that --quiet wins over --progress.
    for (const QStringList& quiet : {QStringList{file}, QStringList{"--progress", "--quiet", file}})
        EXPECT_EQ(inspect(quiet).err, "");
}
