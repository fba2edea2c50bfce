// The window's folder import, timed from the call to the last result shown
// (every engine scan in, the first row's preview on its page), then the
// memory its idle workers keep: private (what no other process shares),
// shared, proportional, from /proc/PID/smaps_rollup. Run once with the
// dispatch the window has today and once with the longest expected first
// and idle workers ending, in one process each, side by side:
//
//   tavrel-bench-import listed FOLDER
//   tavrel-bench-import longest FOLDER [IDLE_SECONDS]
//
// (offscreen; bench/limit.sh runs both).

#include "app/main_window.h"
#include "inspector/scan_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

struct Memory {
    std::size_t workers = 0;
    double rss_mb = 0, private_mb = 0, shared_mb = 0, pss_mb = 0;
    // Of the private memory: the heap and anonymous maps, and the pages of
    // mapped files (libraries' relocated data among them).
    double private_anonymous_mb = 0, private_file_mb = 0;
};

// Adds the private pages of each mapping of `pid` to `memory`, by kind.
void private_by_kind(pid_t pid, Memory& memory)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool file_backed = false;
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0;
        char path[4096] = "";
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s %4095[^\n]", &from, &to, path) >= 2) {
            file_backed = path[0] == '/';
            continue;
        }
        char name[64];
        double kib = 0;
        if (std::sscanf(line.c_str(), "%63[^:]: %lf", name, &kib) == 2 &&
            (std::string_view(name) == "Private_Clean" || std::string_view(name) == "Private_Dirty"))
            (file_backed ? memory.private_file_mb : memory.private_anonymous_mb) += kib / 1024;
    }
}

Memory worker_memory(const std::vector<pid_t>& pids)
{
    Memory memory;
    for (const pid_t pid : pids) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        double kib = 0;
        std::string unit;
        bool any = false;
        std::string line;
        while (std::getline(rollup, line)) {
            char name[64];
            if (std::sscanf(line.c_str(), "%63[^:]: %lf", name, &kib) != 2)
                continue;
            key = name;
            any = true;
            if (key == "Rss")
                memory.rss_mb += kib / 1024;
            else if (key == "Pss")
                memory.pss_mb += kib / 1024;
            else if (key == "Private_Clean" || key == "Private_Dirty")
                memory.private_mb += kib / 1024;
            else if (key == "Shared_Clean" || key == "Shared_Dirty")
                memory.shared_mb += kib / 1024;
        }
        memory.workers += any ? 1 : 0;
        if (any)
            private_by_kind(pid, memory);
    }
    return memory;
}

void print_memory(const char* when, const Memory& m)
{
    std::printf("%s: %zu idle workers, RSS %.0f MB, private %.0f MB, shared %.0f MB, PSS %.0f MB"
                " (private: %.0f MB heap and anonymous, %.0f MB of mapped files)\n",
                when, m.workers, m.rss_mb, m.private_mb, m.shared_mb, m.pss_mb, m.private_anonymous_mb,
                m.private_file_mb);
}

// The worker template the workers were forked from, if any: its own pages,
// most of them shared with the workers.
void print_template(const tavrel::ScanService& scans)
{
    const pid_t pid = scans.template_pid();
    if (pid <= 0) {
        std::printf("    no worker template\n");
        return;
    }
    const Memory m = worker_memory({pid});
    std::printf("    worker template: RSS %.0f MB, private %.0f MB, shared %.0f MB, PSS %.0f MB\n", m.rss_mb,
                m.private_mb, m.shared_mb, m.pss_mb);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavrel-bench-import listed|longest FOLDER [IDLE_SECONDS]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const int idle_seconds = argc > 3 ? std::atoi(argv[3]) : 30;

    tavrel::ScanOptions options;
    if (mode == "longest") {
        options.longest_first = true;
        options.idle_end = std::chrono::seconds(idle_seconds);
    } else {
        options.idle_end = std::chrono::milliseconds(0);  // the window's workers stayed alive
    }
    tavrel::MainWindow window({}, options);
    window.show();
    QElapsedTimer clock;
    clock.start();
    window.ingest_folder(folder);
    while (!window.scans_settled())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("%s: import of %lld files, last result shown after %.2f s\n", mode.c_str(),
                static_cast<long long>(window.files_metadata.size()), clock.nsecsElapsed() / 1e9);
    print_memory("right after", worker_memory(window.scan_service()->worker_pids()));
    const auto wait = [](std::chrono::seconds how_long) {
        const auto until = std::chrono::steady_clock::now() + how_long;
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    };
    // Workers idle for a second give their freed heap back.
    wait(std::chrono::seconds(2));
    print_memory("after 2 s idle", worker_memory(window.scan_service()->worker_pids()));
    print_template(*window.scan_service());
    if (mode == "longest") {
        wait(std::chrono::seconds(idle_seconds));
        print_memory(("after " + std::to_string(idle_seconds + 2) + " s idle").c_str(),
                     worker_memory(window.scan_service()->worker_pids()));
    }
    std::fflush(stdout);
    // Only the import is measured: the window's own teardown (a medium the
    // preview may be playing among them) is left out of the figures.
    std::_Exit(0);
}
