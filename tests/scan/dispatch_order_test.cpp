#include "scan_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
using scan_test::finish_all;
using scan_test::hooked_options;

tavrel::ScanOptions longest_first(unsigned workers, unsigned files_per_worker)
{
    tavrel::ScanOptions options = hooked_options(workers);
    options.files_per_worker = files_per_worker;
    options.longest_first = true;
    return options;
}

// A file of `size` bytes that costs nothing to write.
std::string sparse(const TempDir& dir, const std::string& name, std::uintmax_t size)
{
    const std::string path = dir.write(name, "");
    std::filesystem::resize_file(path, size);
    return path;
}

// The ids in the order their results came.
std::vector<std::uint64_t> finishing_order(tavrel::ScanClient& scans)
{
    std::vector<std::uint64_t> order;
    const auto give_up = std::chrono::steady_clock::now() + 1min;
    while (scans.pending() > 0 && std::chrono::steady_clock::now() < give_up)
        for (const tavrel::ScanEvent& event : scans.poll(1000))
            if (event.finished) {
                EXPECT_EQ(event.result.failure, "");
                order.push_back(event.result.id);
            }
    EXPECT_EQ(scans.pending(), 0u);
    return order;
}

}  // namespace

// One worker, one file at a time: the files start in the order of their
// expected cost, a PDF's size weighing more than a text's and even a tiny
// PDF more than 2 MiB of text, and an urgent file before all of them.
TEST(DispatchOrder, LongestExpectedFirstAndUrgentAheadOfAll)
{
    TempDir dir;
    tavrel::ScanClient scans(longest_first(1, 1));
    // The one worker is busy with a slow file while the others are handed
    // in, so their order is the queue's alone, however slowly they come.
    // (Of a family none of them has: what it teaches of its cost is its own.)
    const auto blocker = scans.submit({dir.write("tavrel-test-hook-slow-1000.bin", "x"), tavrel::WANT_ENGINES, 60s});
    const auto give_up = std::chrono::steady_clock::now() + 1min;
    while (scans.running().empty() && std::chrono::steady_clock::now() < give_up)
        scans.poll(10);
    ASSERT_EQ(scans.running().size(), 1u);
    const auto small = scans.submit({dir.write("small.txt", "small"), tavrel::WANT_ENGINES, 60s});
    const auto text = scans.submit({sparse(dir, "large.txt", 2u << 20), tavrel::WANT_ENGINES, 60s});
    const auto pdf = scans.submit({sparse(dir, "large.pdf", 1u << 20), tavrel::WANT_ENGINES, 60s});
    const auto small_pdf = scans.submit({dir.write("small.pdf", "%PDF-1.4\n"), tavrel::WANT_ENGINES, 60s});
    // What it takes is learned for its own family alone, none of the others.
    const auto urgent = scans.submit({dir.write("looked-at.bin", "now"), tavrel::WANT_ENGINES, 60s, true});
    EXPECT_EQ(finishing_order(scans), (std::vector<std::uint64_t>{blocker, urgent, pdf, small_pdf, text, small}));
}

// A worker takes more files than the one it reads only while those are
// expected to end soon: short files go to the other worker rather than
// wait in the socket of one that reads a large file.
TEST(DispatchOrder, ShortFilesDoNotWaitBehindALargeOne)
{
    TempDir dir;
    tavrel::ScanClient scans(longest_first(2, 16));
    const auto slow = scans.submit({sparse(dir, "tavrel-test-hook-slow-4000.pdf", 4u << 20), tavrel::WANT_ENGINES, 60s});
    for (int i = 0; i < 40; ++i)
        scans.submit({dir.write("short" + std::to_string(i) + ".txt", "short"), tavrel::WANT_ENGINES, 60s});
    const std::vector<std::uint64_t> order = finishing_order(scans);
    ASSERT_EQ(order.size(), 41u);
    EXPECT_EQ(order.back(), slow);
}

// A worker left with nothing to read ends after the idle time, and the
// next file starts a new one.
TEST(DispatchOrder, IdleWorkersEndAndComeBackWhenNeeded)
{
    TempDir dir;
    tavrel::ScanOptions options = hooked_options(1);
    options.idle_end = 1500ms;
    tavrel::ScanClient scans(options);
    scans.submit({dir.write("first.txt", "first"), tavrel::WANT_ENGINES, 60s});
    EXPECT_EQ(finish_all(scans).size(), 1u);
    const std::vector<pid_t> workers = scans.worker_pids();
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(::kill(workers[0], 0), 0);

    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!scans.worker_pids().empty() && std::chrono::steady_clock::now() < give_up)
        scans.poll(1000);
    EXPECT_TRUE(scans.worker_pids().empty());
    errno = 0;
    EXPECT_EQ(::kill(workers[0], 0), -1);  // ended and reaped
    EXPECT_EQ(errno, ESRCH);

    const auto again = scans.submit({dir.write("second.txt", "second"), tavrel::WANT_ENGINES, 60s});
    auto results = finish_all(scans);
    ASSERT_EQ(results.count(again), 1u);
    EXPECT_EQ(results[again].failure, "");
    EXPECT_EQ(scans.worker_pids().size(), 1u);
}
