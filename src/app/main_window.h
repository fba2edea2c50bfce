#pragma once

#include "app/file_stamp.h"
#include "core/tag_map.h"
#include "core/availability.h"
#include "scan/scan_client.h"

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTimer;

namespace tavrel {

// The import dialog's one filter. "*" rather than "*.*": on Linux the latter
// hides every name without a dot (Makefile, README), which the program reads
// like any other file.
inline constexpr const char* IMPORT_FILE_FILTER = "All Files (*)";

class CustomListWidget;
class CustomTabWidget;
class ScanService;

// Why a file whose scan the user stopped has no results of its own.
inline constexpr const char* CANCELLED_SCAN_TEXT = "the scan was cancelled";

// The application's one window: the import button and file list on the left,
// the inspector panel on the right, and the results of both engines for every
// path listed, kept while the file stays as it was scanned. The engines run in
// the scan service's workers; the window never waits for them, and shows what
// it is waiting for in the tabs of a file whose results are not in yet.
class CustomMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit CustomMainWindow(Availability flags = {}, ScanOptions scan_options = {});

    void open_file_dialog();
    void open_folder_dialog();
    void open_export_dialog();
    // Lists every path not listed yet and asks for both engines' results.
    // `walked`: the paths were found in a folder, not named, so a symbolic
    // link among them stands for itself and is never read through.
    void ingest_files(const QStringList& paths, bool walked = false);
    // Lists every entry below the folder (see entries_below).
    void ingest_folder(const QString& folder);
    // The files named on the command line, imported like a drop: relative
    // names are taken from the working folder, names of nothing are counted
    // in the status bar.
    void ingest_arguments(const QStringList& arguments);
    void selection_changed();
    // Drops the selected rows and their cached results.
    void remove_selected_files();
    // Scans the selected file again, whatever its stamp says, and shows it.
    void rescan_selected_file();
    // Stops the shown file's scan and preview; the file then shows the
    // outcome of a reader stopped for `CANCELLED_SCAN_TEXT`.
    void cancel_shown_scan();
    // No engine scan is on its way and the shown preview is on its page.
    bool scans_settled() const;
    ScanService* scan_service() const { return scans_; }
    void copy_selected_path();
    void open_containing_folder();
    // Writes every listed file's results to `target`, as JSON lines or CSV by
    // its extension, once every listed file's scan has finished (a progress
    // dialog offers to give up meanwhile). The error text, or an empty one
    // on success.
    QString export_report(const QString& target);
    // What the list's context menu offers, in its order.
    QList<QAction*> list_menu_actions() const;
    // The status bar's note that a drop carried `count` items that are not
    // local files that exist.
    void report_discarded_drop(int count);

    // Keyed by the path exactly as received, in the bytes the file system
    // uses: one file under two path texts has two entries.
    std::map<std::string, TagMap> files_metadata;
    std::map<std::string, TagMap> files_integrity;
    // What the file was when its results were made; nothing for a path at
    // which nothing existed.
    std::map<std::string, std::optional<FileStamp>> files_stamp;
    QPushButton* add_btn = nullptr;
    CustomListWidget* file_list = nullptr;
    CustomTabWidget* tabs = nullptr;
    QLabel* lbl_file_count = nullptr;
    QLabel* lbl_current_path = nullptr;
    QPushButton* btn_cancel_scan = nullptr;  // in the status bar while the shown file is read
    QAction* act_import_files = nullptr;
    QAction* act_import_folder = nullptr;
    QAction* act_export = nullptr;
    QAction* act_quit = nullptr;
    QAction* act_remove = nullptr;
    QAction* act_rescan = nullptr;
    QAction* act_copy_path = nullptr;
    QAction* act_open_folder = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The one place that asks for the engines: the stamp of one path now,
    // its results when the worker answers.
    void scan_file(const std::string& key);
    void engines_answered(const ScanResult& result);
    void store_results(const std::string& key, const ScanResult& result);
    // The shown file's tabs and the Cancel button while its scan runs.
    void show_scan_progress();
    // Lets the event loop run until none of `keys` is being scanned; false
    // when the user gave up.
    bool wait_for_scans(const std::vector<std::string>& keys);
    // Scans the path again when the file is no longer the one scanned.
    void refresh_if_changed(const std::string& key);
    QString selected_path() const;
    void show_file_count();
    void build_actions();
    void show_list_menu(const QPoint& at);

    Availability flags_;
    ScanService* scans_ = nullptr;
    // The engine scan on its way for a path, and back.
    std::map<std::string, std::uint64_t> engine_requests_;
    std::map<std::uint64_t, std::string> request_keys_;
    // Listed by a folder import: read without following a link.
    std::set<std::string> walked_keys_;
    std::string shown_key_;
    QTimer* progress_timer_ = nullptr;
};

}  // namespace tavrel
