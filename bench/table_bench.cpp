// The list as a table for a large batch: N small files of a few kinds are
// imported into the window and scanned by the workers; then every column is
// sorted both ways and the filters are applied, each timed, and the window's
// memory is read before the import, once the rows are listed and once every
// result is in.
//
//   tavrel-bench-table [N] (default 100000; offscreen; bench/table.sh)

#include "app/file_table.h"
#include "app/file_table_model.h"
#include "app/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The process's resident memory in KiB, from /proc.
long resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return -1;
}

template <class Work>
double milliseconds(Work work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    // A mix a folder holds: text, JSON (some broken), CSV, and names no
    // check reads.
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(count));
    const char* kinds[] = {".txt", ".json", ".csv", ".bin", ".md"};
    for (int i = 0; i < count; ++i) {
        const std::string key = dir.path().toStdString() + "/file-" + std::to_string(i) + kinds[i % 5];
        std::ofstream(key) << (i % 10 == 1 ? "{\"broken\": " : "a,b\n1,2\n") << std::string(static_cast<std::size_t>(i % 997), 'x');
        keys.push_back(key);
    }

    tavrel::MainWindow window;
    QCoreApplication::processEvents();
    const long before = resident_kib();
    QElapsedTimer clock;
    clock.start();
    window.ingest_keys(keys);
    const double listed_ms = clock.nsecsElapsed() / 1e6;
    const long listed = resident_kib();
    while (!window.scans_settled())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double scanned_s = clock.nsecsElapsed() / 1e9;
    const long scanned = resident_kib();

    std::printf("| Rows | %d |\n|:---|---:|\n", count);
    std::printf("| Listing them (ms) | %.0f |\n", listed_ms);
    std::printf("| All results in (s) | %.1f |\n", scanned_s);
    std::printf("| Window memory per row, listed (bytes) | %.0f |\n", (listed - before) * 1024.0 / count);
    std::printf("| Window memory per row, with results (bytes) | %.0f |\n", (scanned - before) * 1024.0 / count);
    const char* names[] = {"name", "verdict", "format", "size", "modified", "verified", "evidence"};
    static_assert(std::size(names) == tavrel::COLUMN_COUNT);
    for (int column = 0; column < tavrel::COLUMN_COUNT; ++column)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
            std::printf("| Sort by %s, %s (ms) | %.0f |\n", names[column],
                        order == Qt::AscendingOrder ? "ascending" : "descending",
                        milliseconds([&] { window.file_list->sortByColumn(column, order); }));
    std::printf("| Name filter \"file-99\" (ms) | %.0f |\n",
                milliseconds([&] { window.txt_name_filter->setText("file-99"); }));
    std::printf("| Name filter cleared (ms) | %.0f |\n", milliseconds([&] { window.txt_name_filter->clear(); }));
    for (int choice = 1; choice < window.cmb_verdict_filter->count(); ++choice)
        std::printf("| Verdict filter \"%s\" (ms) | %.0f |\n",
                    window.cmb_verdict_filter->itemText(choice).toUtf8().constData(),
                    milliseconds([&] { window.cmb_verdict_filter->setCurrentIndex(choice); }));
    std::printf("| Verdict filter back to All (ms) | %.0f |\n",
                milliseconds([&] { window.cmb_verdict_filter->setCurrentIndex(0); }));
    for (int choice = 1; choice < window.cmb_evidence_filter->count(); ++choice)
        std::printf("| Evidence filter \"%s\" (ms) | %.0f |\n",
                    window.cmb_evidence_filter->itemText(choice).toUtf8().constData(),
                    milliseconds([&] { window.cmb_evidence_filter->setCurrentIndex(choice); }));
    std::printf("| Evidence filter back to any (ms) | %.0f |\n",
                milliseconds([&] { window.cmb_evidence_filter->setCurrentIndex(0); }));
    return 0;
}
