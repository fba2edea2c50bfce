#pragma once

#include "scan/scan_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace scan_test {

inline tavrel::ScanOptions options(unsigned workers, std::uint64_t memory_limit = 2ULL << 30)
{
    return {TAVREL_BIN_DIR "/tavrel-scan-worker", workers, memory_limit};
}

// The test build of the worker, which obeys the test hooks (files named
// "tavrel-test-hook-..."); the shipped one reads such files like any other.
inline tavrel::ScanOptions hooked_options(unsigned workers, std::uint64_t memory_limit = 2ULL << 30)
{
    return {TAVREL_TEST_BIN_DIR "/tavrel-scan-worker", workers, memory_limit};
}

// Polls until every submitted file has its result (or a minute has passed).
inline std::map<std::uint64_t, tavrel::ScanResult> finish_all(tavrel::ScanClient& scans,
                                                             std::vector<tavrel::ScanProgress>* progress = nullptr)
{
    std::map<std::uint64_t, tavrel::ScanResult> results;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (scans.pending() > 0 && std::chrono::steady_clock::now() < give_up) {
        for (tavrel::ScanEvent& event : scans.poll(1000)) {
            if (event.finished) {
                const auto id = event.result.id;
                EXPECT_TRUE(results.emplace(id, std::move(event.result)).second) << "two results for " << id;
            } else if (progress) {
                progress->push_back(event.progress);
            }
        }
    }
    EXPECT_EQ(scans.pending(), 0u);
    return results;
}

// Whether `pid` was forked by the worker template: it runs with the
// template's command line, which a worker started on its own never has.
inline bool forked_from_template(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return line.find(std::string("--template") + '\0') != std::string::npos;
}

}  // namespace scan_test
