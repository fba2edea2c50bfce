/*
 * Scans files in separate worker processes and compares the results with those of the same engines
 * run in this process. A test submits a path with bits for what is wanted and a time budget, keeps
 * the returned id, and drains the client with finish_all, whose results are looked up by that id.
 * A file name starting with tavrel-test-hook- makes a worker built with hooks hang, crash or
 * report on its own confinement, while the shipped worker treats it as a plain name. Whatever a
 * worker is to inherit must be set up before the client is created.
 */
#include "scan_test_support.h"
#include "support/image_fixtures.h"
#include "support/loopback_listener.h"
#include "support/pdf_fixture.h"
#include "support/tar_fixtures.h"
#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include "core/json_text.h"
#include "engine/engine.h"
#include "engine/file_facts.h"
#include "integrity/integrity.h"
#include "preview/preview_json.h"
#include "preview/preview_plan.h"
#include "scan/protocol.h"

#include <QImage>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/io_uring.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using scan_test::finish_all;
using scan_test::hooked_options;
using scan_test::options;

// Holds the expected JSON in the same text form as a scan result, so that the two can be compared
// byte for byte.
struct InProcess {
    std::string metadata, integrity, preview;
};

// Runs both engines and the planner on one shared FileContext. Comparing the written JSON also
// covers the order and the escaping of the members, which a comparison of single values would
// miss.
InProcess in_process(const std::string& path)
{
    tavrel::FileContext context(path);
    InProcess out;
    tavrel::append_json_object(out.metadata, tavrel::run_ultra_engine(context, {}));
    tavrel::append_json_object(out.integrity, tavrel::run_integrity_engine(context, {}));
    tavrel::append_preview_json(out.preview, tavrel::plan_preview(context, {}));
    return out;
}

// Every kind of file the engines tell apart, written here, beside the
// committed fixtures.
std::vector<std::string> fixtures(const TempDir& dir)
{
    std::vector<std::string> files;
    // Folders inside the test data are walked but not listed themselves.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TAVREL_TEST_DATA))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    // A directory iterator gives no fixed order. Sorting makes the sequence in which a worker
    // meets the files the same on each run, so a failure that depends on an earlier file can be
    // repeated.
    std::sort(files.begin(), files.end());
    files.push_back(dir.write("notes.txt", "two\nlines\n"));
    // The byte e9 followed by a newline is not valid UTF-8, so this text cannot be read as such.
    files.push_back(dir.write("bad.txt", "caf\xe9\n"));
    files.push_back(dir.write("empty.json", ""));
    files.push_back(dir.write("data.json", R"({"a":[1,2,{"b":null}],"c":"d"})"));
    files.push_back(dir.write("broken.json", R"({"a":)"));
    files.push_back(dir.write("conf.toml", "title = \"x\"\n[server]\nport = 8080\n"));
    files.push_back(dir.write("table.csv", "name,size\na,1\n\"q,uoted\",2\n"));
    files.push_back(dir.write("setup.exe", "MZ"));
    files.push_back(dir.write("README", "no suffix"));
    files.push_back(dir.write("page.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'/>"));
    const QImage picture = image_fixtures::picture(300, 200);
    picture.save(QString::fromStdString(dir.path("photo.png")));
    picture.save(QString::fromStdString(dir.path("photo.jpg")));
    files.push_back(dir.path("photo.png"));
    files.push_back(dir.path("photo.jpg"));
    const QByteArray jpeg = image_fixtures::encoded(picture, "JPG");
    // Half of a JPEG keeps its beginning but loses the rest of the image data, which makes it a
    // damaged file that still looks like a JPEG at the start.
    files.push_back(dir.write("cut.jpg", std::string(jpeg.constData(), static_cast<std::size_t>(jpeg.size() / 2))));
    fixture::write_zip(dir.path("bundle.zip"), {fixture::ZipMember("a.txt", "alpha"), fixture::ZipMember("b/c.txt", "gamma")});
    files.push_back(dir.path("bundle.zip"));
    fixture::write_tar(dir.path("backup.tgz"), {{"one.txt", "1"}, {"two.txt", "22"}}, fixture::TarFilter::gzip);
    files.push_back(dir.path("backup.tgz"));
    pdf_fixture::write_with_qt(dir.path("three.pdf"), 3);
    files.push_back(dir.path("three.pdf"));
    // A folder with an archive's suffix, so the name alone must not decide how it is read.
    std::filesystem::create_directory(dir.path("folder.zip"));
    files.push_back(dir.path("folder.zip"));
    ::mkfifo(dir.path("pipe.txt").c_str(), 0600);
    // No process writes to this FIFO, so a plain blocking open for reading would never return.
    files.push_back(dir.path("pipe.txt"));
    // This path is never created.
    files.push_back(dir.path("missing.pdf"));
    // Reading this device never reaches an end, so any reader that went on until the end of the
    // file would not finish.
    files.push_back("/dev/zero");
    return files;
}

}  // namespace

TEST(ScanClient, WorkersGiveTheInProcessResultsWhateverTheOrder)
{
    TempDir dir;
    const std::vector<std::string> files = fixtures(dir);
    std::vector<InProcess> expected;
    for (const std::string& file : files)
        expected.push_back(in_process(file));

    // Forward with one worker, backward with four: every file's result must
    // not depend on which worker read it or what it read before. The second
    // time the files come as a folder walk finds them, which changes nothing
    // for a file that is no link.
    for (const unsigned workers : {1u, 4u}) {
        tavrel::ScanClient scans(options(workers));
        const unsigned walked = workers == 4 ? tavrel::WALKED : 0u;
        // Results are keyed by id and may finish in any order, so this leads from an id back to
        // the file and its expected output.
        std::map<std::uint64_t, std::size_t> index_of;
        for (std::size_t k = 0; k < files.size(); ++k) {
            // With four workers the order is reversed: k = 0 takes the last file and the last k
            // takes file 0.
            const std::size_t i = workers == 1 ? k : files.size() - 1 - k;
            index_of[scans.submit({files[i], tavrel::WANT_ENGINES | tavrel::WANT_PREVIEW | walked, 60s})] = i;
        }
        const auto results = finish_all(scans);
        ASSERT_EQ(results.size(), files.size());
        for (const auto& [id, result] : results) {
            const std::size_t i = index_of.at(id);
            SCOPED_TRACE(files[i] + " with " + std::to_string(workers) + " workers");
            EXPECT_EQ(result.path, files[i]);
            EXPECT_EQ(result.failure, "");
            EXPECT_EQ(result.metadata_json, expected[i].metadata);
            EXPECT_EQ(result.integrity_json, expected[i].integrity);
            EXPECT_EQ(result.preview_json, expected[i].preview);
        }
    }
}

// Parts that were not requested come back as empty strings, not as empty JSON objects, so a caller
// can tell that they were not read.
TEST(ScanClient, OnlyWhatWasAskedForIsRead)
{
    TempDir dir;
    const std::string file = dir.write("notes.txt", "hello");
    const InProcess expected = in_process(file);
    tavrel::ScanClient scans(options(1));
    const auto engines = scans.submit({file, tavrel::WANT_ENGINES, 60s});
    const auto preview = scans.submit({file, tavrel::WANT_PREVIEW, 10s});
    auto results = finish_all(scans);
    EXPECT_EQ(results[engines].metadata_json, expected.metadata);
    EXPECT_EQ(results[engines].integrity_json, expected.integrity);
    EXPECT_EQ(results[engines].preview_json, "");
    EXPECT_EQ(results[preview].metadata_json, "");
    EXPECT_EQ(results[preview].preview_json, expected.preview);
}

TEST(ScanClient, PreviewImageComesAsPngOfTheScaledSize)
{
    TempDir dir;
    image_fixtures::picture(2000, 1000).save(QString::fromStdString(dir.path("wide.png")));
    tavrel::ScanClient scans(options(1));
    const auto id = scans.submit({dir.path("wide.png"), tavrel::WANT_PREVIEW | tavrel::WANT_PREVIEW_IMAGE, 10s});
    auto results = finish_all(scans);
    // The width sets the scale here: 2000 becomes 750, a factor of 0.375, and the same factor
    // turns 1000 into 375.
    EXPECT_EQ(results[id].preview_json, R"({"page":"image","width":750,"height":375})");
    QImage image;
    // The result holds the PNG's raw bytes, so they can be loaded without any decoding step in
    // between.
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(results[id].preview_png.data()),
                                   static_cast<int>(results[id].preview_png.size()), "PNG"));
    EXPECT_EQ(image.size(), QSize(750, 375));
}

// A worker that hangs, crashes or runs out of memory costs its file a
// report in the engines' failure vocabulary, and the next file is read by
// a fresh worker as if nothing had happened.
TEST(ScanClient, AFailedWorkerGivesItsFileAReportAndIsReplaced)
{
    TempDir dir;
    const std::string after = dir.write("after.txt", "still read");
    const InProcess expected_after = in_process(after);
    // Only the hangs meet their budget; the others have a minute, so a
    // busy machine that fills 512 MiB slowly still sees the crash, not a
    // deadline.
    struct Case {
        // Appended to the hook prefix to form the file's name, which is what selects the
        // misbehaviour.
        const char* hook;
        std::chrono::milliseconds budget;
        // The exact text expected in the result, the metadata, the integrity report and the
        // preview alike.
        const char* failure;
    };
    const Case cases[] = {
        {"sleep", 1500ms, "the reader was stopped after 1.5 s"},
        {"loop", 1500ms, "the reader was stopped after 1.5 s"},
        {"segv", 60s, "the reader crashed: SIGSEGV"},
        {"alloc", 60s, "the reader ran out of memory"},
        {"alloc-c", 60s, "the reader ran out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        // The five bytes of content are what the integrity report below counts as \"Valid (5
        // bytes)\".
        const std::string file = dir.write(std::string("tavrel-test-hook-") + c.hook, "12345");
        // Each case gets a new client with a single worker and a memory limit of 512 MiB, so no
        // case can be affected by the failure of the one before.
        tavrel::ScanClient scans(hooked_options(1, 512ULL << 20));
        const auto broken = scans.submit({file, tavrel::WANT_ENGINES | tavrel::WANT_PREVIEW, c.budget});
        // Queued for the only worker slot, so it can be read only after the failed worker has been
        // replaced.
        const auto next = scans.submit({after, tavrel::WANT_ENGINES, 60s});
        auto results = finish_all(scans);
        const tavrel::ScanResult& result = results[broken];
        EXPECT_EQ(result.failure, c.failure);
        // The expected metadata is put together here from the file's status alone, then the error
        // and the engine status, since a worker that died has delivered none of its own.
        tavrel::TagMap facts;
        struct stat status {};
        // The file must still exist, because the File group is built from this status.
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        tavrel::write_file_group(file, status, facts);
        facts.set("System:Error", c.failure);
        facts.set("System:Status", "Engine Error");
        std::string metadata;
        tavrel::append_json_object(metadata, facts);
        EXPECT_EQ(result.metadata_json, metadata);
        EXPECT_EQ(result.integrity_json,
                  std::string(R"({"System:Readability":"Accessible ✅","System:File Size Validation":"Valid (5 bytes) ✅",)") +
                      R"("Scan:Status":"ENGINE CRASH ❌","Scan:ErrorMessage":")" + c.failure + "\"}");
        // The failure takes the place of the preview as a status page, so the window has something
        // to show even though no plan arrived.
        EXPECT_EQ(result.preview_json, std::string(R"({"page":"status","text":"No preview available: )") + c.failure +
                                           R"(","style":"color:#9E96D0;font-style:italic;font-size:14px;"})");
        EXPECT_EQ(results[next].failure, "");
        EXPECT_EQ(results[next].metadata_json, expected_after.metadata);
    }
}

// The shipped worker has no hooks: a file named like one is read like any
// other, whatever the environment says.
TEST(ScanClient, TheShippedWorkerReadsHookNamesAsPlainFiles)
{
    TempDir dir;
    ::setenv("TAVREL_WORKER_TEST_HOOKS", "1", 1);
    // Created after the variable is set, so that its workers have the chance to see it.
    tavrel::ScanClient scans(options(1));
    std::map<std::uint64_t, std::string> path_of;
    // If these names were honoured, the worker would crash, hang or answer with probe results
    // instead of the file's own.
    for (const char* hook : {"segv", "sleep", "probe"})
        path_of[scans.submit({dir.write(std::string("tavrel-test-hook-") + hook, "plain bytes"), tavrel::WANT_ENGINES, 60s})] =
            dir.path(std::string("tavrel-test-hook-") + hook);
    const auto results = finish_all(scans);
    ::unsetenv("TAVREL_WORKER_TEST_HOOKS");
    for (const auto& [id, result] : results) {
        SCOPED_TRACE(path_of[id]);
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(result.metadata_json, in_process(path_of[id]).metadata);
        EXPECT_EQ(result.integrity_json, in_process(path_of[id]).integrity);
    }
}

TEST(ScanClient, AFileThatVanishedBeforeTheCrashKeepsOnlyTheFailure)
{
    tavrel::ScanClient scans(hooked_options(1));
    // The hook goes by the name, so the worker crashes although the path does not exist. With no
    // status to read, the report has neither a File group nor the readability and size entries.
    const auto id = scans.submit({"/nonexistent/tavrel-test-hook-segv", tavrel::WANT_ENGINES, 60s});
    auto results = finish_all(scans);
    EXPECT_EQ(results[id].metadata_json,
              R"({"System:Error":"the reader crashed: SIGSEGV","System:Status":"Engine Error"})");
    EXPECT_EQ(results[id].integrity_json,
              R"({"Scan:Status":"ENGINE CRASH ❌","Scan:ErrorMessage":"the reader crashed: SIGSEGV"})");
}

TEST(ScanClient, AWorkerThatCannotStartIsAReportNotAnError)
{
    // Two workers and a limit of 2 GiB, but a program that does not exist. The failure surfaces in
    // the file's result, and submit itself does not throw.
    tavrel::ScanClient scans({"/nonexistent/tavrel-scan-worker", 2, 2ULL << 30});
    const auto id = scans.submit({"/etc/hostname", tavrel::WANT_ENGINES, 60s});
    auto results = finish_all(scans);
    EXPECT_EQ(results[id].failure, "the reader could not be started: No such file or directory");
    // The closing brace in the searched text also checks that the status is the last member.
    EXPECT_NE(results[id].metadata_json.find(R"("System:Status":"Engine Error"})"), std::string::npos);
}

namespace {

// The probing hook reports through the metadata JSON. This turns its members into plain strings,
// undoing the escapes, so that multi-line values such as the descriptor list can be searched
// directly.
std::map<std::string, std::string> probe_outcome(const std::string& metadata_json)
{
    std::map<std::string, std::string> outcome;
    for (const auto& [key, value] : tavrel::scan_protocol::object_members(metadata_json))
        outcome[key] = tavrel::scan_protocol::string_value(value);
    return outcome;
}

}  // namespace

// The worker's confinement: what reading a file never needs is refused,
// while this test process itself can do all of it.
TEST(ScanClient, WorkersCannotWriteConnectOrStartPrograms)
{
    TempDir dir;
    const LoopbackListener listener;
    const std::string port = listener.port();

    // Unconfined, the same succeed.
    const std::string written = dir.path("written-by-worker");
    // Shows that the folder is writable for this process; a refusal in the worker then comes from
    // its confinement and not from the file's permissions.
    const int file = ::open(written.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0);
    ::close(file);
    ::unlink(written.c_str());
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&listener.address()), sizeof(sockaddr_in)), 0);
    ::close(client);
    EXPECT_EQ(std::system("/bin/true"), 0);
    io_uring_params params{};
    // Called by number, straight to the kernel. If the system itself forbade io_uring, this check
    // would fail, and the refusal in the worker would prove nothing.
    const long ring = ::syscall(SYS_io_uring_setup, 4, &params);
    EXPECT_GE(ring, 0) << std::strerror(errno);
    ::close(static_cast<int>(ring));

    tavrel::ScanClient scans(hooked_options(1));
    // The port at the end of the name tells the probe where the listener is, as a worker receives
    // nothing but the request.
    const auto id = scans.submit({dir.write("tavrel-test-hook-probe-" + port, ""), tavrel::WANT_ENGINES, 60s});
    auto outcome = probe_outcome(finish_all(scans)[id].metadata_json);
    EXPECT_TRUE(outcome["Probe:Write"].starts_with("refused: ")) << outcome["Probe:Write"];
    EXPECT_TRUE(outcome["Probe:Socket"].starts_with("refused: ")) << outcome["Probe:Socket"];
    EXPECT_FALSE(outcome.contains("Probe:Connect"));  // no socket, nothing to connect
    EXPECT_TRUE(outcome["Probe:Exec"].starts_with("refused: ")) << outcome["Probe:Exec"];
    // No ring: what goes through one never meets the rules above.
    for (const char* call : {"Probe:IoUringSetup", "Probe:IoUringEnter", "Probe:IoUringRegister"})
        EXPECT_EQ(outcome[call], "refused: Function not implemented") << call;
    // It was unlinked above, so it can exist now only if it was created again during the scan.
    EXPECT_FALSE(std::filesystem::exists(written));
}

// A worker of root keeps only the capability to read what root may read,
// and holds nothing it could hand on or win back.
TEST(ScanClient, WorkersOfRootKeepOnlyTheRightToRead)
{
    // Other users hold no capabilities to begin with, so the exact sets below apply only to root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    TempDir dir;
    tavrel::ScanClient scans(hooked_options(1));
    const auto id = scans.submit({dir.write("tavrel-test-hook-probe", ""), tavrel::WANT_ENGINES, 60s});
    // The value 4 is bit 2, CAP_DAC_READ_SEARCH, which lets a process read past permission bits
    // but not write past them. An empty bounding set keeps a started program from gaining any
    // capability back, and empty inheritable and ambient sets leave nothing to pass on.
    const std::string expected = "CapInh:\t0000000000000000\n"
                                 "CapPrm:\t0000000000000004\n"
                                 "CapEff:\t0000000000000004\n"
                                 "CapBnd:\t0000000000000000\n"
                                 "CapAmb:\t0000000000000000\n";
    EXPECT_EQ(probe_outcome(finish_all(scans)[id].metadata_json)["Probe:Capabilities"], expected);

    // Still, root's worker reads a file that no mode bit lets anyone read,
    // as root does.
    const std::string locked = dir.write("locked.json", R"({"a": 1})");
    // With mode 0 the permission bits grant nothing, so only the capability kept above makes the
    // file readable.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const auto read = scans.submit({locked, tavrel::WANT_ENGINES, 60s});
    const auto results = finish_all(scans);
    EXPECT_EQ(results.at(read).metadata_json, in_process(locked).metadata);
    EXPECT_EQ(results.at(read).integrity_json, in_process(locked).integrity);
    // Equal reports alone could also mean that both sides failed to read the file, so the verdict
    // itself is checked too.
    EXPECT_NE(results.at(read).integrity_json.find("HEALTHY"), std::string::npos) << results.at(read).integrity_json;
}

// What the front end holds open without close-on-exec (here a file open
// for writing) and what it keeps in its environment never reach a worker.
TEST(ScanClient, WorkersInheritNoDescriptorAndOnlyTheEnvironmentReadingNeeds)
{
    TempDir dir;
    const std::string held = dir.path("held-open.log");
    const int writable = ::open(held.c_str(), O_WRONLY | O_CREAT, 0644);  // inheritable on purpose
    ASSERT_GE(writable, 0);
    ::setenv("TAVREL_SECRET_TOKEN", "not for readers", 1);
    ::setenv("LD_PRELOAD", "", 1);
    ::setenv("TZ", "Pacific/Chatham", 1);
    ::setenv("LC_TIME", "C.UTF-8", 1);
    // Created after the descriptor is opened and the variables are set, so the worker could
    // inherit all of them.
    tavrel::ScanClient scans(hooked_options(1));
    const auto id = scans.submit({dir.write("tavrel-test-hook-probe", ""), tavrel::WANT_ENGINES, 60s});
    // The scan is finished before the variables are removed and the file is closed; doing that
    // earlier could hide a leak.
    auto outcome = probe_outcome(finish_all(scans)[id].metadata_json);
    ::unsetenv("TAVREL_SECRET_TOKEN");
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TZ");
    ::unsetenv("LC_TIME");
    ::close(writable);

    const std::string& descriptors = outcome["Probe:Descriptors"];
    EXPECT_EQ(descriptors.find(held), std::string::npos) << descriptors;
    // The leading newline makes the number match whole, so 5 is not found in 15. The first line
    // has no newline before it, but it belongs to descriptor 0.
    EXPECT_EQ(descriptors.find("\n" + std::to_string(writable) + " -> "), std::string::npos) << descriptors;
    // The standard streams lead nowhere, and the first descriptor after them is a socket.
    EXPECT_TRUE(descriptors.starts_with("0 -> /dev/null\n1 -> /dev/null\n2 -> /dev/null\n3 -> socket:[")) << descriptors;

    std::set<std::string> names;
    std::stringstream lines(outcome["Probe:Environment"]);
    for (std::string name; std::getline(lines, name);)
        names.insert(name);
    EXPECT_FALSE(names.contains("TAVREL_SECRET_TOKEN"));
    EXPECT_FALSE(names.contains("LD_PRELOAD"));
    // Reading a file starts no programs, so there is no use for a search path.
    EXPECT_FALSE(names.contains("PATH"));
    EXPECT_TRUE(names.contains("TZ"));  // the File group's dates are local time
    EXPECT_TRUE(names.contains("LC_TIME"));
    const std::set<std::string> allowed = {"TZ", "LANG", "LANGUAGE", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                           "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CACHE_HOME", "FONTCONFIG_FILE",
                                           "FONTCONFIG_PATH"};
    // Only names that reached the worker are checked, so an allowed variable that is unset here
    // does no harm. The locale variables are accepted by their prefix.
    for (const std::string& name : names)
        EXPECT_TRUE(allowed.contains(name) || name.starts_with("LC_")) << name;
}

TEST(ScanClient, ReadersProgressReachesTheCaller)
{
    TempDir dir;
    tavrel::ScanClient scans(hooked_options(1));
    const auto id = scans.submit({dir.write("tavrel-test-hook-progress.txt", "text"), tavrel::WANT_ENGINES, 60s});
    std::vector<tavrel::ScanProgress> progress;
    auto results = finish_all(scans, &progress);
    // Stops here on a wrong count, as the loop below checks each report by its position.
    ASSERT_EQ(progress.size(), 3u);
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].id, id);
        // The reports must arrive in order: 1, 2 and 3 of 3.
        EXPECT_EQ(progress[i].done, double(i + 1));
        EXPECT_EQ(progress[i].total, 3.0);
        EXPECT_EQ(progress[i].unit, "steps");
    }
    // Reporting progress must not alter the result, which still equals a plain reading of the same
    // file.
    EXPECT_EQ(results[id].metadata_json, in_process(dir.path("tavrel-test-hook-progress.txt")).metadata);
}

namespace {

// Signal 0 delivers nothing and only checks that the process exists. A child that has exited but
// was not waited for still counts as existing, so false also means that it has been reaped.
bool alive(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

// The listing includes the descriptor that the iterator itself holds open. That adds the same one
// to each count, so two counts can still be compared.
std::size_t open_descriptors()
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace

TEST(ScanClient, CancelledFilesGetNoResultAndTheirWorkerEnds)
{
    TempDir dir;
    tavrel::ScanClient scans(hooked_options(1));
    const std::string sleeper = dir.write("tavrel-test-hook-sleep", "z");
    const auto running = scans.submit({sleeper, tavrel::WANT_ENGINES, 60s});
    // The same path is submitted twice, so only the ids tell the running file from the queued one.
    const auto queued = scans.submit({sleeper, tavrel::WANT_ENGINES, 60s});
    const auto kept = scans.submit({dir.write("kept.txt", "k"), tavrel::WANT_ENGINES, 60s});
    // No poll has happened yet, so submitting alone must have started the worker.
    ASSERT_EQ(scans.worker_pids().size(), 1u);
    const pid_t worker = scans.worker_pids().front();
    scans.cancel(queued);
    scans.cancel(running);
    // Checked without polling in between: cancel has to end and reap the worker before it returns.
    EXPECT_FALSE(alive(worker));
    auto results = finish_all(scans);
    // The cancelled files leave no entry, not even a failure, and the kept one is read although
    // the only worker was ended.
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.contains(kept));
}

// Destroying the client ends every worker, busy or idle; nothing of them
// stays open in this process.
TEST(ScanClient, DestroyingTheClientEndsEveryWorker)
{
    TempDir dir;
    // Counted before the client exists, as the baseline for the count after its destruction.
    const std::size_t descriptors = open_descriptors();
    // Declared outside the inner block so that the process ids outlive the client.
    std::vector<pid_t> workers;
    {
        tavrel::ScanClient scans(hooked_options(3));
        for (int i = 0; i < 3; ++i)
            scans.submit({dir.write("tavrel-test-hook-sleep", ""), tavrel::WANT_ENGINES, 60s});
        workers = scans.worker_pids();
        ASSERT_EQ(workers.size(), 3u);
        scans.poll(100);
        for (const pid_t pid : workers)
            EXPECT_TRUE(alive(pid));
    }
    // The client was destroyed at the end of the block above, and its destructor must have waited
    // for the workers, or they would still count as alive.
    for (const pid_t pid : workers)
        EXPECT_FALSE(alive(pid)) << pid;
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(ScanClient, ManyFilesReuseTheSameWorkers)
{
    TempDir dir;
    tavrel::ScanClient scans(options(2));
    std::vector<std::string> files;
    // The sizes run from 0 to 199 bytes, so an empty file is among them.
    for (int i = 0; i < 200; ++i)
        files.push_back(dir.write("f" + std::to_string(i) + ".txt", std::string(std::size_t(i), 'x')));
    for (const std::string& file : files)
        scans.submit({file, tavrel::WANT_ENGINES, 60s});
    const auto first_workers = scans.worker_pids();
    auto results = finish_all(scans);
    EXPECT_EQ(results.size(), files.size());
    // The same ids in the same order mean that no worker was replaced between the first file and
    // the last.
    EXPECT_EQ(scans.worker_pids(), first_workers);
    for (const auto& [id, result] : results)
        EXPECT_EQ(result.failure, "");
}

TEST(ScanClient, ResultsTurnBackIntoTheEnginesTagMaps)
{
    TempDir dir;
    const std::vector<std::string> files = fixtures(dir);
    tavrel::ScanClient scans(options(4));
    std::map<std::uint64_t, std::string> path_of;
    for (const std::string& file : files)
        path_of[scans.submit({file, tavrel::WANT_ENGINES, 60s})] = file;
    // Here the JSON is parsed and compared with the engines' own maps, which shows that a caller
    // can get back what the engine returned and not just matching text.
    for (const auto& [id, result] : finish_all(scans)) {
        SCOPED_TRACE(path_of[id]);
        EXPECT_EQ(tavrel::scan_protocol::tag_map_from_json(result.metadata_json),
                  tavrel::run_ultra_engine(path_of[id], {}));
        EXPECT_EQ(tavrel::scan_protocol::tag_map_from_json(result.integrity_json),
                  tavrel::run_integrity_engine(path_of[id], {}));
    }
}

// The file waiting in a worker behind another gets its whole budget from
// the moment the worker begins it.
TEST(ScanClient, AFileWaitingBehindAnotherHasItsWholeBudget)
{
    TempDir dir;
    tavrel::ScanClient scans(hooked_options(1));
    const auto slow = scans.submit({dir.write("tavrel-test-hook-slow-900.txt", "slow"), tavrel::WANT_ENGINES, 5s});
    // The budget is 600 ms. Counted from submission, the time spent waiting behind the slow file
    // would be taken from it, and this file could be stopped before it was read.
    const auto next = scans.submit({dir.write("next.txt", "next"), tavrel::WANT_ENGINES, 600ms});
    auto results = finish_all(scans);
    EXPECT_EQ(results[slow].failure, "");
    EXPECT_EQ(results[next].failure, "");
    EXPECT_EQ(results[next].metadata_json, in_process(dir.path("next.txt")).metadata);
}

// The supervisor only reads a file's status: a FIFO whose worker crashed
// still gets its File group, and nothing blocks opening it.
TEST(ScanClient, TheFailureReportNeverOpensTheFile)
{
    TempDir dir;
    const std::string fifo = dir.path("tavrel-test-hook-segv");
    // The hook's name is given to a FIFO without a writer. If the report were made by opening it
    // in the usual blocking way, the test would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    tavrel::ScanClient scans(hooked_options(1));
    const auto id = scans.submit({fifo, tavrel::WANT_ENGINES, 60s});
    auto results = finish_all(scans);
    const tavrel::TagMap metadata = tavrel::scan_protocol::tag_map_from_json(results[id].metadata_json);
    // find returns a null pointer for a missing key, so this must hold before the value is read
    // through it.
    ASSERT_NE(metadata.find("File:FilePermissions"), nullptr);
    // The leading p marks a FIFO, and mode 0600 gives rw for the owner and nothing for the others.
    EXPECT_EQ(*metadata.find("File:FilePermissions"), "prw-------");
    EXPECT_EQ(*metadata.find("System:Error"), "the reader crashed: SIGSEGV");
    // A FIFO's status gives a size of 0, which is why the size entry reports an empty payload
    // although the file was never read.
    EXPECT_EQ(tavrel::scan_protocol::tag_map_from_json(results[id].integrity_json),
              tavrel::scan_protocol::tag_map_from_json(
                  R"({"System:Readability":"Accessible ✅","System:File Size Validation":"Failed — 0-Byte payload ❌",)"
                  R"("Scan:Status":"ENGINE CRASH ❌","Scan:ErrorMessage":"the reader crashed: SIGSEGV"})"));
}
