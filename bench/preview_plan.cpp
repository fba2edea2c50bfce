// Times the preview planner on a small and a large file of each bounded kind
// (text, hex dump, CSV table) to show that the preview of a file costs the
// same whatever its size: each step reads only the chunks it shows.
//
//   bash bench/preview.sh [MEGABYTES]     (default 2048)

#include "preview/preview_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Writes `bytes` bytes of `line` repeated.
void write_repeated(const std::string& path, const std::string& line, std::uint64_t bytes)
{
    // Gathers whole lines into a block of at least 1 MiB, so a file of gigabytes takes thousands
    // of writes, not millions. `line` must not be empty, or the block would never grow.
    std::string block;
    while (block.size() < (1u << 20))
        block += line;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t written = 0; written < bytes; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Takes the middle of 15 sorted times, so a slow first run or a stray interruption does not move
// the result.
double median_ms(const std::string& path)
{
    std::vector<double> times;
    for (int run = 0; run < 15; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const tavrel::PreviewPlan plan = tavrel::plan_preview(path, tavrel::Availability{});
        const auto end = std::chrono::steady_clock::now();
        // The warning goes to stderr to keep the table on standard output whole; the run is still
        // counted.
        if (plan.page == tavrel::PreviewPage::status)
            std::fprintf(stderr, "unexpected status page for %s: %s\n", path.c_str(), plan.text.c_str());
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavrel-bench-preview DIR [MEGABYTES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The shift turns megabytes into bytes and is done in 64 bits: 2048 becomes 2147483648, which
    // a 32-bit int could not hold.
    const std::uint64_t large = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2048) << 20;
    struct Kind {
        const char* name;
        const char* suffix;
        std::string line;
    };
    // The hex line needs its explicit length of 16, since a plain C string would end at the first
    // NUL. Its literal is split after \x7f because E is a hex digit and would be read as part of
    // the escape.
    const std::vector<Kind> kinds = {
        {"text", "txt", "The quick brown fox jumps over the lazy dog, caf\u00e9 \u2615.\n"},
        {"hex", "bin", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16)},
        {"csv", "csv", "12345,\"a, quoted\",field,3.25\n"},
    };
    std::printf("| kind | 64 KB file | %llu MB file |\n|---|---|---|\n",
                static_cast<unsigned long long>(large >> 20));
    for (const Kind& kind : kinds) {
        const std::string small_path = dir + "/small." + kind.suffix;
        const std::string large_path = dir + "/large." + kind.suffix;
        write_repeated(small_path, kind.line, 64 << 10);
        write_repeated(large_path, kind.line, large);
        std::printf("| %s | %.3f ms | %.3f ms |\n", kind.name, median_ms(small_path),
                    median_ms(large_path));
        // Removed before the next kind is written, so only one large file takes up disk space at a
        // time.
        std::remove(large_path.c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports the peak resident size in KiB, hence the division. It covers the whole
    // process, writing the files included.
    std::printf("\npeak memory: %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
