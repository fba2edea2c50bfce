// Workers forked from the worker template: confined exactly as a worker
// started on its own, each a crash that costs only its file, and a template
// that dies replaced while the scan goes on.

#include "scan_test_support.h"
#include "support/temp_dir.h"

#include "core/json_text.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "scan/protocol.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using scan_test::finish_all;
using scan_test::forked_from_template;
using scan_test::hooked_options;

std::string metadata_in_process(const std::string& path)
{
    tavrel::FileContext context(path);
    std::string json;
    tavrel::append_json_object(json, tavrel::describe_file(context, {}));
    return json;
}

std::string proc_file(pid_t pid, const char* name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a /proc file that start with one of `prefixes`.
std::string lines_of(const std::string& text, std::initializer_list<const char*> prefixes)
{
    std::stringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        for (const char* prefix : prefixes)
            if (line.starts_with(prefix))
                kept += line + '\n';
    return kept;
}

bool maps_hold(pid_t pid, const char* library)
{
    return proc_file(pid, "maps").find(library) != std::string::npos;
}

// Waits for the template to have loaded its libraries: from then on every
// new worker is forked from it, the first one too.
void wait_for_template(tavrel::ScanClient& scans)
{
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!scans.template_loaded() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(scans.template_loaded());
}

// What a worker may do, by its own probe, and what the kernel holds it to.
struct Confined {
    std::map<std::string, std::string> probes;
    std::string status;  // no_new_privs, the system-call filter, the capabilities
    std::string limits;  // address space and core dumps
    bool forked = false;
    bool preloaded = false;  // the PDF and media modules already mapped
};

Confined probe_worker(bool from_template, const TempDir& dir)
{
    tavrel::ScanOptions options = hooked_options(2);
    options.from_template = from_template;
    tavrel::ScanClient scans(options);
    if (from_template)
        wait_for_template(scans);
    const auto id = scans.submit({dir.write("tavrel-test-hook-probe", ""), tavrel::WANT_ENGINES, 60s});
    auto results = finish_all(scans);
    Confined seen;
    for (const auto& [key, value] : tavrel::scan_protocol::object_members(results[id].metadata_json))
        seen.probes[key] = tavrel::scan_protocol::string_value(value);
    // The socket's number is its own in each process, and so is the name
    // of a sanitizer build's log.
    std::string& descriptors = seen.probes["Probe:Descriptors"];
    descriptors = std::regex_replace(descriptors, std::regex(R"(socket:\[\d+\])"), "socket");
    descriptors = std::regex_replace(descriptors, std::regex(R"(scan-worker-\w+\.log)"), "scan-worker-.log");
    const std::vector<pid_t> workers = scans.worker_pids();
    EXPECT_EQ(workers.size(), 1u);
    if (workers.empty())
        return seen;
    const pid_t worker = workers.front();
    seen.status = lines_of(proc_file(worker, "status"), {"NoNewPrivs", "Seccomp", "Cap"});
    seen.limits = lines_of(proc_file(worker, "limits"), {"Max address space", "Max core file size"});
    seen.forked = forked_from_template(worker);
    seen.preloaded = maps_hold(worker, "libtavrel-pdf.so") && maps_hold(worker, "libavcodec.so");
    return seen;
}

}  // namespace

TEST(WorkerTemplate, ForkedWorkersAreConfinedExactlyAsWorkersStartedOnTheirOwn)
{
    TempDir dir;
    Confined spawned = probe_worker(false, dir);
    Confined forked = probe_worker(true, dir);
    EXPECT_FALSE(spawned.forked);
    EXPECT_TRUE(forked.forked);
    // The forked worker got its libraries from the template, unconfined,
    // and confined itself afterwards all the same.
    EXPECT_FALSE(spawned.preloaded);
    EXPECT_TRUE(forked.preloaded);
    EXPECT_EQ(forked.probes, spawned.probes);
    EXPECT_EQ(forked.status, spawned.status);
    EXPECT_EQ(forked.limits, spawned.limits);
    EXPECT_NE(forked.status.find("NoNewPrivs:\t1\n"), std::string::npos) << forked.status;
    EXPECT_NE(forked.status.find("Seccomp:\t2\n"), std::string::npos) << forked.status;
    EXPECT_TRUE(forked.probes["Probe:Write"].starts_with("refused: ")) << forked.probes["Probe:Write"];
    EXPECT_TRUE(forked.probes["Probe:Exec"].starts_with("refused: ")) << forked.probes["Probe:Exec"];
    EXPECT_TRUE(forked.probes["Probe:Descriptors"].starts_with("0 -> /dev/null\n1 -> /dev/null\n"))
        << forked.probes["Probe:Descriptors"];
}

// A worker forked with every library loaded that crashes, runs out of
// memory or overruns its budget costs its own file a report, and the next
// file is read by the next forked worker as if nothing had happened.
TEST(WorkerTemplate, AForkedWorkerThatFailsCostsOnlyItsFile)
{
    TempDir dir;
    const std::string after = dir.write("after.txt", "still read");
    struct Case {
        const char* hook;
        std::chrono::milliseconds budget;
        const char* failure;
    };
    const Case cases[] = {
        {"segv", 60s, "the reader crashed: SIGSEGV"},
        {"alloc", 60s, "the reader ran out of memory"},
        {"loop", 1500ms, "the reader was stopped after 1.5 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        tavrel::ScanClient scans(hooked_options(2, 512ULL << 20));
        wait_for_template(scans);
        // The worker that reads the broken file, looked at while it can be.
        const auto before = scans.submit({after, tavrel::WANT_ENGINES, 60s});
        EXPECT_EQ(finish_all(scans)[before].metadata_json, metadata_in_process(after));
        ASSERT_EQ(scans.worker_pids().size(), 1u);
        const pid_t reader = scans.worker_pids().front();
        EXPECT_TRUE(forked_from_template(reader));
        EXPECT_TRUE(maps_hold(reader, "libtavrel-pdf.so"));
        const auto broken = scans.submit({dir.write(std::string("tavrel-test-hook-") + c.hook, "12345"),
                                          tavrel::WANT_ENGINES, c.budget});
        ASSERT_EQ(scans.worker_pids(), std::vector<pid_t>{reader});
        const auto next = scans.submit({after, tavrel::WANT_ENGINES, 60s});
        auto results = finish_all(scans);
        EXPECT_EQ(results[broken].failure, c.failure);
        EXPECT_EQ(results[next].failure, "");
        EXPECT_EQ(results[next].metadata_json, metadata_in_process(after));
        ASSERT_EQ(scans.worker_pids().size(), 1u);
        EXPECT_NE(scans.worker_pids().front(), reader);
        EXPECT_TRUE(forked_from_template(scans.worker_pids().front()));
    }
}

namespace {

// Until the killed process is gone: a zombie, which only its parent (the
// client) reaps.
void wait_for_end(pid_t pid)
{
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < give_up) {
        const std::string stat = proc_file(pid, "stat");
        const auto state = stat.find(") ");
        if (stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z'))
            return;
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << pid << " did not end";
}

}  // namespace

TEST(WorkerTemplate, ATemplateThatDiesIsStartedAgainAndTheScanGoesOn)
{
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(dir.write("f" + std::to_string(i) + ".txt", std::string(std::size_t(i + 1), 'x')));
    tavrel::ScanClient scans(hooked_options(2));
    wait_for_template(scans);
    std::map<std::uint64_t, std::string> path_of;
    for (int i = 0; i < 2; ++i)
        path_of[scans.submit({dir.write("tavrel-test-hook-slow-300-" + std::to_string(i), "slow"),
                              tavrel::WANT_ENGINES, 60s})] = dir.path("tavrel-test-hook-slow-300-" + std::to_string(i));
    const pid_t first = scans.template_pid();
    ASSERT_GT(first, 0);
    for (const pid_t worker : scans.worker_pids())
        EXPECT_TRUE(forked_from_template(worker));
    // Killed while its workers read: they go on; the worker that replaces
    // the one that crashes below needs a template again.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    wait_for_end(first);
    const auto crashed = scans.submit({dir.write("tavrel-test-hook-segv", ""), tavrel::WANT_ENGINES, 60s});
    for (const std::string& file : files)
        path_of[scans.submit({file, tavrel::WANT_ENGINES, 60s})] = file;
    auto results = finish_all(scans);
    EXPECT_EQ(results[crashed].failure, "the reader crashed: SIGSEGV");
    for (const auto& [id, path] : path_of) {
        SCOPED_TRACE(path);
        EXPECT_EQ(results[id].failure, "");
        EXPECT_EQ(results[id].metadata_json, metadata_in_process(path));
    }
    EXPECT_EQ(results.size(), path_of.size() + 1);
    const pid_t second = scans.template_pid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    for (const pid_t worker : scans.worker_pids())
        EXPECT_TRUE(forked_from_template(worker));
}

// Where the template is not used (asked so, or a single worker, which has
// nothing to share), workers start on their own and read the same.
TEST(WorkerTemplate, WithoutTheTemplateWorkersStartOnTheirOwn)
{
    TempDir dir;
    const std::string file = dir.write("notes.txt", "two\nlines\n");
    for (const unsigned workers : {1u, 2u}) {
        SCOPED_TRACE(workers);
        tavrel::ScanOptions options = hooked_options(workers);
        options.from_template = workers > 1 ? false : true;
        tavrel::ScanClient scans(options);
        const auto id = scans.submit({file, tavrel::WANT_ENGINES, 60s});
        auto results = finish_all(scans);
        EXPECT_EQ(scans.template_pid(), -1);
        ASSERT_EQ(scans.worker_pids().size(), 1u);
        EXPECT_FALSE(forked_from_template(scans.worker_pids().front()));
        EXPECT_EQ(results[id].metadata_json, metadata_in_process(file));
    }
}
