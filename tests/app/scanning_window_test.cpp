// The window on the scan service: it lists files at once, shows what each tab
// is waiting for, fills the tabs from the workers' answers, never lets a late
// answer reach another file's tabs, stops a scan on request and leaves no
// worker behind.

#include "app/file_table.h"
#include "app/file_table_model.h"
#include "app/main_window.h"
#include "app/report_export.h"
#include "core/file_context.h"
#include "engine/engine.h"
#include "inspector/custom_tab_widget.h"
#include "inspector/raw_json.h"
#include "inspector/scan_service.h"
#include "integrity/integrity.h"
#include "scan/scan_test_support.h"
#include "support/scan_waiting.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using scan_waiting::run_until;
using scan_waiting::settle;
using tavrel::MainWindow;
using tavrel::TagMap;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The two maps stay apart, as in the window, so that each can be held against files_metadata or
// files_integrity by itself.
struct InProcess {
    TagMap metadata;
    TagMap integrity;
};

// What the engines make of the file when run here, the way the window ran
// them before it had workers.
InProcess in_process(const std::string& path)
{
    // Both engines share one FileContext, and both run to the end before this returns. No worker
    // or event loop is involved, so the result can serve as the measure for what the workers sent.
    tavrel::FileContext file(path);
    InProcess out;
    out.metadata = tavrel::describe_file(file, {});
    out.integrity = tavrel::run_integrity_engine(file, {});
    return out;
}

// Uses the program's own formatter, so a comparison with the raw tab tells whose tags are on show
// and not whether their layout is right.
QString raw_json(const TagMap& tags) { return QString::fromStdString(tavrel::raw_json_text(tags)); }

// An empty tree gives an empty string, so a check made before the first row exists fails on its
// text or polls again without touching a null row.
QString integrity_first_row(const MainWindow& window, int column)
{
    const QTreeWidgetItem* row = window.tabs->integrity_tree->topLevelItem(0);
    return row ? row->text(column) : QString();
}

// Either text will do, since it depends on timing whether a reader is free yet. Only the start is
// compared because seconds and progress may follow it.
bool shows_scanning(const MainWindow& window)
{
    const QString text = integrity_first_row(window, 0);
    return text.startsWith(QString::fromUtf8("Scanning\u2026")) ||
           text.startsWith(QString::fromUtf8("Waiting for a free reader\u2026"));
}

TEST(ScanningWindow, SelectedFileShowsTheScanningStateThenTheEnginesResults)
{
    TempDir dir;
    // Read normally after a pause, so the scanning state is there to see.
    const std::string slow = dir.write("tavrel-test-hook-slow-700.json", "{\"name\": \"tavrel\", \"n\": [1, 2]}");
    MainWindow window({}, scan_test::hooked_options(0));
    window.ingest_files({q(slow)});

    // The event loop has not been run by the test since ingest_files returned, so the checks from
    // here to settle see the waiting state before an answer can replace it.
    ASSERT_EQ(window.file_list->currentRow(), 0);
    ASSERT_EQ(window.tabs->tree_widget->topLevelItemCount(), 1);
    EXPECT_EQ(window.tabs->tree_widget->topLevelItem(0)->text(0), QString::fromUtf8("Reading metadata\u2026"));
    EXPECT_TRUE(shows_scanning(window)) << integrity_first_row(window, 0).toStdString();
    EXPECT_EQ(window.tabs->lbl_status_screen->text(), QString::fromUtf8("Preparing the preview\u2026"));
    // The window is never shown in this test, so isVisible would be false for each of its widgets.
    // isVisibleTo asks whether the button would show if the window did.
    EXPECT_TRUE(window.btn_cancel_scan->isVisibleTo(&window));
    EXPECT_FALSE(window.files_metadata.contains(slow));

    settle(window);
    const InProcess expected = in_process(slow);
    EXPECT_EQ(window.files_metadata.at(slow), expected.metadata);
    EXPECT_EQ(window.files_integrity.at(slow), expected.integrity);
    EXPECT_EQ(window.tabs->raw_text_edit->toPlainText(), raw_json(expected.metadata));
    EXPECT_EQ(integrity_first_row(window, 0), "GLOBAL FILE INTEGRITY STATUS");
    EXPECT_EQ(integrity_first_row(window, 1), q(*expected.integrity.find("Scan:Status")));
    EXPECT_EQ(window.tabs->preview_stack->currentWidget(), window.tabs->txt_previewer);
    EXPECT_EQ(window.tabs->txt_previewer->toPlainText(), "{\"name\": \"tavrel\", \"n\": [1, 2]}");
    EXPECT_FALSE(window.btn_cancel_scan->isVisibleTo(&window));
}

TEST(ScanningWindow, IntegrityTabCountsTheSecondsAndTheProgressTheCheckReports)
{
    TempDir dir;
    // Reports steps 1 to 3 of 3 before it reads the file.
    const std::string file = dir.write("tavrel-test-hook-progress.txt", "some text\n");
    MainWindow window({}, scan_test::hooked_options(0));
    window.ingest_files({q(file)});
    const QString progress = QString::fromUtf8(" of 3 steps");
    // Also stops once the result is in. The progress text can no longer come then, and the
    // expectations below fail on the finished row at once.
    EXPECT_TRUE(run_until([&] {
        return integrity_first_row(window, 0).contains(progress) || window.files_integrity.contains(file);
    }));
    // The start and the end are checked apart because the step caught in between depends on when
    // the poll looks: "Scanning… 0 s — 2 of 3 steps" would pass as well as step 1 or 3.
    EXPECT_TRUE(integrity_first_row(window, 0).startsWith(QString::fromUtf8("Scanning\u2026 0 s \u2014 ")))
        << integrity_first_row(window, 0).toStdString();
    EXPECT_TRUE(integrity_first_row(window, 0).endsWith(progress));
    settle(window);
    EXPECT_EQ(window.files_integrity.at(file), in_process(file).integrity);
}

TEST(ScanningWindow, AnAnswerForTheFileLeftNeverShowsInTheNextFilesTabs)
{
    TempDir dir;
    const std::string slow = dir.write("tavrel-test-hook-slow-1200.txt", "the slow file A\n");
    const std::string quick = dir.write("b.txt", "the quick file B\n");
    MainWindow window({}, scan_test::hooked_options(0));
    window.ingest_files({q(slow), q(quick)});
    ASSERT_EQ(window.file_list->currentRow(), 0);
    // Moves on before the event loop has run, so A cannot have been answered yet and its result
    // has to arrive while B is selected.
    window.file_list->setCurrentRow(1);
    // A's preview was given up at once; only its engine scan still runs.
    int running_for_a = 0;
    // Each comparison adds 0 or 1. Scans for B add nothing, while a preview still running for A
    // would bring the sum to 2.
    for (const tavrel::RunningScan& scan : window.scan_service()->running())
        running_for_a += scan.path == slow;
    EXPECT_EQ(running_for_a, 1);

    // A's scan goes on and fills the cache; B's tabs stay B's.
    ASSERT_TRUE(run_until([&] { return window.files_metadata.contains(slow) && window.scans_settled(); }));
    const InProcess a = in_process(slow);
    const InProcess b = in_process(quick);
    EXPECT_EQ(window.files_metadata.at(slow), a.metadata);
    EXPECT_EQ(window.tabs->raw_text_edit->toPlainText(), raw_json(b.metadata));
    EXPECT_EQ(integrity_first_row(window, 1), q(*b.integrity.find("Scan:Status")));
    EXPECT_EQ(window.tabs->preview_stack->currentWidget(), window.tabs->txt_previewer);
    EXPECT_EQ(window.tabs->txt_previewer->toPlainText(), "the quick file B\n");
    // Nothing more is on its way that could still land.
    EXPECT_EQ(window.scan_service()->pending(), 0u);

    window.file_list->setCurrentRow(0);
    // A's tags are in the cache by now, but its preview was given up when the selection moved, so
    // that has to be fetched again before the text can be compared.
    settle(window);
    EXPECT_EQ(window.tabs->raw_text_edit->toPlainText(), raw_json(a.metadata));
    EXPECT_EQ(window.tabs->txt_previewer->toPlainText(), "the slow file A\n");
}

TEST(ScanningWindow, ACancelledScanKeepsNoResultAndIsScannedAgainWhenAskedFor)
{
    TempDir dir;
    // Never answers: only the deadline or the user ends it.
    const std::string stuck = dir.write("tavrel-test-hook-sleep.bin", "12345");
    const std::string other = dir.write("other.txt", "other");
    MainWindow window({}, scan_test::hooked_options(0));
    window.ingest_files({q(stuck), q(other)});
    ASSERT_TRUE(window.btn_cancel_scan->isVisibleTo(&window));
    // Waits until two scans are really running, so that the click has to stop work under way and
    // not just empty a queue.
    ASSERT_TRUE(run_until([&] { return window.scan_service()->running().size() >= 2; }));

    // click() runs the button's handler before it returns. The checks below follow without a turn
    // of the event loop, so the handler itself must have put the cancelled state in every tab.
    window.btn_cancel_scan->click();

    // Nothing that looks like a crash, and nothing cached.
    const QString cancelled = QString::fromUtf8(tavrel::SCAN_CANCELLED_TEXT);
    EXPECT_FALSE(window.files_metadata.contains(stuck));
    EXPECT_FALSE(window.files_integrity.contains(stuck));
    EXPECT_EQ(integrity_first_row(window, 1), cancelled);
    EXPECT_EQ(window.tabs->tree_widget->topLevelItem(0)->text(0), cancelled);
    EXPECT_EQ(window.tabs->raw_text_edit->toPlainText(), cancelled);
    EXPECT_EQ(window.tabs->preview_stack->currentWidget(), window.tabs->lbl_status_screen);
    EXPECT_EQ(window.tabs->lbl_status_screen->text(), cancelled);
    EXPECT_EQ(window.file_list->model()->index(0, tavrel::VERDICT_COLUMN).data().toString(), "Cancelled");
    EXPECT_FALSE(window.btn_cancel_scan->isVisibleTo(&window));
    ASSERT_TRUE(run_until([&] { return window.scans_settled(); }));

    // Selected again, the file is scanned again; F5 does the same.
    window.file_list->setCurrentRow(1);
    settle(window);
    // Row 0 was still the current one after the cancel. The detour over row 1 makes this a change
    // of selection, which is what starts the new scan.
    window.file_list->setCurrentRow(0);
    EXPECT_TRUE(window.btn_cancel_scan->isVisibleTo(&window));
    EXPECT_EQ(window.tabs->tree_widget->topLevelItem(0)->text(0), QString::fromUtf8(tavrel::METADATA_WAITING_TEXT));
    // Cancels once more so that the rescan below also starts from a cancelled file and not from a
    // scan already running.
    window.btn_cancel_scan->click();
    EXPECT_EQ(integrity_first_row(window, 1), cancelled);
    window.act_rescan->trigger();
    EXPECT_TRUE(window.btn_cancel_scan->isVisibleTo(&window));
    // The stuck file never answers, so without this last cancel the wait below would go on until
    // the scan's deadline.
    window.btn_cancel_scan->click();
    EXPECT_TRUE(run_until([&] { return window.scans_settled(); }));
}

TEST(ScanningWindow, ClosingTheWindowEndsEveryWorker)
{
    TempDir dir;
    // Held by pointer so that the test can destroy the window and still look at the process ids
    // afterwards.
    auto window = std::make_unique<MainWindow>(tavrel::Availability{}, scan_test::hooked_options(0));
    window->show();
    window->ingest_files({q(dir.write("tavrel-test-hook-sleep-1", "x")), q(dir.write("tavrel-test-hook-sleep-2", "y")),
                          q(dir.write("c.txt", "z"))});
    ASSERT_TRUE(run_until([&] { return window->scan_service()->worker_pids().size() >= 2; }));
    const std::vector<pid_t> pids = window->scan_service()->worker_pids();
    // Signal 0 delivers nothing and only asks whether the process exists. Without this check,
    // workers that had died early would make the test pass for the wrong reason.
    for (const pid_t pid : pids)
        ASSERT_EQ(::kill(pid, 0), 0) << pid;

    window->close();
    window.reset();
    for (const pid_t pid : pids) {
        // kill sets errno only when it fails, so a value left by the pid before must not be taken
        // for this one's.
        errno = 0;
        EXPECT_EQ(::kill(pid, 0), -1) << "worker " << pid << " outlived the window";
        // ESRCH means that no such process is left. One that has exited but was not yet waited for
        // would still be found, so the workers must be ended and reaped by the time the destructor
        // returns.
        EXPECT_EQ(errno, ESRCH) << pid;
    }
}

TEST(ScanningWindow, ManyFilesAreListedBeforeAnyResultArrives)
{
    TempDir dir;
    QStringList paths;
    // The endings take turns by i % 3: file-3.csv, file-4.json, file-5.txt. The content is the
    // same two comma-separated lines but for the number, so the .json files do not hold JSON.
    for (int i = 0; i < 300; ++i)
        paths << q(dir.write("file-" + std::to_string(i) + (i % 3 == 0 ? ".csv" : i % 3 == 1 ? ".json" : ".txt"),
                             "a,b\n" + std::to_string(i) + ",x\n"));
    MainWindow window;
    window.ingest_files(paths);

    // Control is back with every row listed and the first one on show,
    // while the results can only come through the event loop.
    ASSERT_EQ(window.file_list->count(), 300);
    // The last row must hold the last path given, so the list is complete and its end is in the
    // order of the input.
    EXPECT_EQ(window.file_list->row_path(299), paths[299]);
    EXPECT_EQ(window.file_list->currentRow(), 0);
    EXPECT_TRUE(window.files_metadata.empty());
    EXPECT_TRUE(window.files_integrity.empty());

    settle(window);
    for (const QString& path : paths) {
        const std::string key = path.toStdString();
        // The expected values are worked out per path, so a result stored under another file's key
        // can be told from the right one.
        const InProcess expected = in_process(key);
        EXPECT_EQ(window.files_metadata.at(key), expected.metadata) << key;
        EXPECT_EQ(window.files_integrity.at(key), expected.integrity) << key;
    }
}

TEST(ScanningWindow, ExportWaitsForScansStillRunningAndWritesWholeLines)
{
    TempDir dir;
    const std::vector<std::string> files{dir.write("tavrel-test-hook-slow-600.csv", "a,b\n1,2\n"),
                                         dir.write("notes.txt", "one\ntwo\n")};
    MainWindow window({}, scan_test::hooked_options(0));
    window.ingest_files({q(files[0]), q(files[1])});
    // If the slow file were finished already, the export would have nothing to wait for and the
    // test would prove nothing.
    ASSERT_FALSE(window.files_metadata.contains(files[0]));
    const std::string target = dir.path("report.jsonl");
    // An empty string means success. The call returns only when the report is written, so no
    // settle is needed before reading it.
    ASSERT_EQ(window.export_report(q(target)), "");

    std::vector<InProcess> results;
    for (const std::string& file : files)
        results.push_back(in_process(file));
    std::vector<tavrel::ReportEntry> entries;
    // Entries follow the order of the list, although the slow file in front is likely to finish
    // last.
    for (std::size_t i = 0; i < files.size(); ++i)
        entries.push_back({files[i], results[i].metadata, results[i].integrity});
    QFile written(q(target));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(),
              tavrel::report_text(entries, tavrel::report_format_for(q(target))));
}

TEST(ScanningWindow, ExportGivenUpWhileWaitingWritesNothing)
{
    TempDir dir;
    MainWindow window({}, scan_test::hooked_options(0));
    window.ingest_files({q(dir.write("tavrel-test-hook-sleep.txt", "x")), q(dir.write("tavrel-test-hook-slow-300.txt", "y"))});
    // The dialog counts down as files come in; once only the stuck one is
    // left, the user gives up.
    QStringList labels;
    QString title;
    // export_report does not return while it waits, so the click has to come from inside that
    // wait. The timer fires in the event loop that runs there.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        auto* waiting = window.findChild<QProgressDialog*>();
        if (waiting == nullptr)
            return;
        title = waiting->windowTitle();
        const QString label = waiting->labelText();
        // The same label is seen on many ticks. Keeping only changes leaves one entry per text,
        // which the exact comparison below relies on.
        if (labels.isEmpty() || labels.back() != label)
            labels << label;
        if (label == QString::fromUtf8("Waiting for 1 file to be scanned\u2026"))
            waiting->findChild<QPushButton*>()->click();  // as the user gives up
    });
    // Must start before the export, since the next statement blocks until the dialog has been
    // cancelled.
    watch.start();
    const std::string target = dir.path("report.jsonl");
    EXPECT_EQ(window.export_report(q(target)), "the export was cancelled");
    watch.stop();
    EXPECT_EQ(title, "Exporting the report");
    EXPECT_EQ(labels, (QStringList{QString::fromUtf8("Waiting for 2 files to be scanned\u2026"),
                                   QString::fromUtf8("Waiting for 1 file to be scanned\u2026")}));
    EXPECT_FALSE(QFile::exists(q(target)));
    EXPECT_FALSE(window.scans_settled());  // the file itself is still being read
}

}  // namespace
