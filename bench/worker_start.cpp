// What starting a scan worker costs, forked from the worker template and
// started on its own, side by side in one run: the time from submitting a
// tiny file to a client with no live worker until its result is in, against
// the same file read by a worker already running (the difference is the
// start), and the time the submit call itself holds the caller (the fork's
// round trip to the template, or posix_spawn). Asked for the metadata and
// the scan, and for the preview alone.
//
//   tavrel-bench-worker-start [ROUNDS]          (default 200; bench/startup.sh runs it)

#include "scan/scan_client.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median_ms(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Timing {
    double submit_ms = 0;  // the caller held in submit()
    double total_ms = 0;   // submit to result
};

Timing read_once(tavrel::ScanClient& scans, const std::string& file, unsigned what)
{
    const auto start = Clock::now();
    scans.submit({file, what, tavrel::ENGINES_BUDGET});
    const auto submitted = Clock::now();
    while (scans.pending() > 0)
        scans.poll(-1);
    const auto done = Clock::now();
    return {std::chrono::duration<double, std::milli>(submitted - start).count(),
            std::chrono::duration<double, std::milli>(done - start).count()};
}

void measure(bool from_template, unsigned what, int rounds, const std::string& file)
{
    tavrel::ScanOptions options;
    options.workers = 2;  // one file at a time all the same; a single worker has no template
    options.from_template = from_template;
    std::vector<double> cold_submit, cold_total, warm_total;
    {
        // A new worker for every file: the one before ends when idle.
        options.idle_end = std::chrono::milliseconds(1);
        tavrel::ScanClient scans(options);
        read_once(scans, file, what);  // the template's first worker, forked before it has loaded
        for (int i = 0; i < rounds; ++i) {
            while (!scans.worker_pids().empty())
                scans.poll(5);
            const Timing t = read_once(scans, file, what);
            cold_submit.push_back(t.submit_ms);
            cold_total.push_back(t.total_ms);
        }
    }
    {
        options.idle_end = std::chrono::milliseconds(0);
        tavrel::ScanClient scans(options);
        read_once(scans, file, what);
        for (int i = 0; i < rounds; ++i)
            warm_total.push_back(read_once(scans, file, what).total_ms);
    }
    const double start = median_ms(cold_total) - median_ms(warm_total);
    std::printf("| %s | %s | %.2f | %.2f | %.2f | %.2f |\n", from_template ? "forked from the template" : "started on its own",
                what == tavrel::WANT_ENGINES ? "metadata and scan" : "preview", median_ms(cold_submit),
                median_ms(cold_total), median_ms(warm_total), start);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    char folder[] = "/tmp/tavrel-worker-start-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string file = std::string(folder) + "/tiny.txt";
    std::ofstream(file) << "one line\n";
    std::printf("Medians of %d rounds, one tiny text file.\n\n", rounds);
    std::printf("| worker | asked for | submit holds the caller [ms] | new worker: submit to result [ms] |"
                " running worker: submit to result [ms] | start [ms] |\n|:---|:---|---:|---:|---:|---:|\n");
    // The metadata begins with MediaInfo, whose parsing thread each worker
    // starts for its first file; the preview of a text file needs none.
    for (const unsigned what : {tavrel::WANT_ENGINES, unsigned(tavrel::WANT_PREVIEW)})
        for (const bool from_template : {true, false})
            measure(from_template, what, rounds, file);
    ::unlink(file.c_str());
    ::rmdir(folder);
    return 0;
}
