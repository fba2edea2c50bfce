// The window on the scan service, timed: a file is clicked in the list and
// the clock runs until its Metadata tab is filled and until its preview is on
// its page, while a 10 ms timer records the event loop's longest stall. The
// same file's engines are then run here, in this thread, for what the window
// stalled for when it ran them itself.
//
//   tavrel-bench-window FILE...   (offscreen or under Xvfb; bench/window.sh)

#include "app/file_table.h"
#include "app/main_window.h"
#include "core/file_context.h"
#include "engine/engine.h"
#include "inspector/custom_tab_widget.h"
#include "integrity/integrity.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

struct Figures {
    double metadata_ms = -1;
    double preview_ms = -1;
    double longest_stall_ms = 0;
    double in_thread_ms = 0;
};

Figures measure(const QString& path, const QString& small)
{
    Figures figures;
    tavrel::MainWindow window;
    window.show();
    const std::string key = QFile::encodeName(path).toStdString();

    QElapsedTimer beat;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        figures.longest_stall_ms = std::max(figures.longest_stall_ms, beat.nsecsElapsed() / 1e6);
        beat.restart();
    });

    // The small file is listed and shown first, as after an import; the
    // click on the second row is what is timed.
    window.ingest_files({small});
    while (!window.scans_settled())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window.ingest_files({path});
    beat.start();
    ticker.start();
    QElapsedTimer clock;
    clock.start();
    window.file_list->setCurrentRow(1);
    while (figures.metadata_ms < 0 || figures.preview_ms < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QTreeWidgetItem* first = window.tabs->tree_widget->topLevelItem(0);
        if (figures.metadata_ms < 0 && window.files_metadata.contains(key) && first != nullptr &&
            first->text(0) != QString::fromUtf8(tavrel::METADATA_WAITING_TEXT))
            figures.metadata_ms = clock.nsecsElapsed() / 1e6;
        if (figures.preview_ms < 0 && !window.tabs->preview_pending())
            figures.preview_ms = clock.nsecsElapsed() / 1e6;
    }
    ticker.stop();

    QElapsedTimer in_thread;
    in_thread.start();
    tavrel::FileContext file(key);
    tavrel::describe_file(file, {});
    tavrel::run_integrity_engine(file, {});
    figures.in_thread_ms = in_thread.nsecsElapsed() / 1e6;
    return figures;
}

// Importing many small files at once: how long the import call keeps the
// event loop, and its longest stall until every result is in.
void measure_import(const QTemporaryDir& dir, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << dir.filePath(QString("many-%1.%2").arg(i).arg(i % 2 ? "json" : "csv"));
        std::ofstream(QFile::encodeName(paths.back()).toStdString()) << (i % 2 ? "{\"n\": 1}" : "a,b\n1,2\n");
    }
    tavrel::MainWindow window;
    window.show();
    QElapsedTimer beat;
    double stall = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stall = std::max(stall, beat.nsecsElapsed() / 1e6);
        beat.restart();
    });
    QElapsedTimer clock;
    clock.start();
    beat.start();
    ticker.start();
    window.ingest_files(paths);
    const double call_ms = clock.nsecsElapsed() / 1e6;
    while (!window.scans_settled())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("\nImport of %d small files: the call returns after %.0f ms, every result is in after %.0f ms, "
                "longest event-loop stall %.0f ms.\n",
                count, call_ms, clock.nsecsElapsed() / 1e6, stall);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString small = dir.filePath("small.txt");
    std::ofstream(QFile::encodeName(small).toStdString()) << "a small file\n";
    std::printf("| file | click to Metadata tab filled | click to preview shown | longest event-loop stall | "
                "engines in the GUI thread (before) |\n|---|---|---|---|---|\n");
    for (int i = 1; i < argc; ++i) {
        const QString path = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        const Figures f = measure(path, small);
        std::printf("| %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms |\n", qPrintable(QFileInfo(path).fileName()),
                    f.metadata_ms, f.preview_ms, f.longest_stall_ms, f.in_thread_ms);
        std::fflush(stdout);
    }
    measure_import(dir, 2000);
    return 0;
}
