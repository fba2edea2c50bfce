#include "scan_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;

std::string link_target(const std::string& path)
{
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

// A worker's console is nowhere, so that no library's chatter reaches the
// user's terminal. In a build with the sanitizers its standard error is the
// exception: a file of its own in the build's log folder, where the report
// of a fault outlives the worker that it ended.
TEST(WorkerConsole, NowhereButTheSanitizersLogFolder)
{
    TempDir dir;
    tavrel::ScanClient scans(scan_test::options(1));
    scans.submit({dir.write("notes.txt", "text"), tavrel::WANT_ENGINES, 60s});
    scan_test::finish_all(scans);
    ASSERT_EQ(scans.worker_pids().size(), 1u);
    const std::string descriptors = "/proc/" + std::to_string(scans.worker_pids().front()) + "/fd/";
    EXPECT_EQ(link_target(descriptors + "1"), "/dev/null");
    const std::string error = link_target(descriptors + "2");
#ifdef TAVREL_SANITIZER_LOG_DIR
    EXPECT_TRUE(error.starts_with(TAVREL_SANITIZER_LOG_DIR "/scan-worker-")) << error;
#else
    EXPECT_EQ(error, "/dev/null");
#endif
}

}  // namespace
