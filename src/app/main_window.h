#pragma once

#include "app/file_stamp.h"
#include "app/file_table_model.h"
#include "catalog/catalog_session.h"
#include "core/tag_map.h"
#include "core/availability.h"
#include "scan/scan_client.h"

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QIcon;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tavrel {

// The import dialog's one filter. "*" rather than "*.*": on Linux the latter
// hides every name without a dot (Makefile, README), which the program reads
// like any other file.
inline constexpr const char* IMPORT_FILE_FILTER = "All Files (*)";

// The window's icon: the build's icon.ico beside the program (a build tree),
// else the installed theme icon "tavrel-viewer" (/usr/share/icons), else an
// icon.ico in the working folder; a null icon when there is none.
QIcon window_icon(const QString& program_folder);

class ElidedLabel;
class FileFilterModel;
class FileTable;
class FileTableModel;
class CustomTabWidget;
class ScanService;
class SummaryView;

// Items of a drop that were not imported: web links and other URLs that name
// no local file, and local names at which nothing exists.
struct DroppedItems {
    int not_local = 0;
    int missing = 0;
};


// The application's one window: the import button and file list on the left,
// the inspector panel on the right, and the results of both engines for every
// path listed, kept while the file stays as it was scanned. The engines run in
// the scan service's workers; the window never waits for them, and shows what
// it is waiting for in the tabs of a file whose results are not in yet.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `catalog_file`: where results and content hashes are kept between
    // runs (see CatalogSession); empty keeps none. The setting "Keep a
    // catalog of results" can turn it off.
    explicit MainWindow(Availability flags = {}, ScanOptions scan_options = {}, std::string catalog_file = {});
    ~MainWindow() override;

    void open_file_dialog();
    void open_folder_dialog();
    void open_export_dialog();
    // Lists every path not listed yet and asks for both engines' results.
    // `walked`: the paths were found in a folder, not named, so a symbolic
    // link among them stands for itself and is never read through.
    void ingest_files(const QStringList& paths, bool walked = false);
    // The same for paths in the file system's bytes, which is what a name
    // that is not UTF-8 has.
    void ingest_keys(const std::vector<std::string>& keys, bool walked = false);
    // Lists every entry below the folder (see entries_below).
    void ingest_folder(const QString& folder);
    void ingest_folder_key(const std::string& folder);
    // The files named on the command line, in the bytes they were given:
    // relative names are taken from the working folder, a folder imports
    // every file below it, names of nothing are counted in the status bar.
    void ingest_arguments(const std::vector<std::string>& arguments);
    void selection_changed();
    // Drops the selected rows and their cached results.
    void remove_selected_files();
    // Scans the selected file again, whatever its stamp says, and shows it.
    void rescan_selected_file();
    // Hashes every listed file again, untouched ones too, against the
    // catalog: content that changed behind the file system's back is found.
    void verify_listed_files();
    // Turns the catalog on or off, and remembers that for the next runs.
    void set_catalog_enabled(bool enabled);
    // A catalog is open and in use.
    bool catalog_active() const { return catalog_ && catalog_->active(); }
    // Stops the shown file's scan and preview. The file keeps no result, so
    // selecting it again or F5 scans it anew; meanwhile its tabs and row
    // say that it was cancelled.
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
    // The status bar's note of the items a drop left out.
    void report_discarded_drop(DroppedItems left_out);
    // The verdict filter and the name filter of the list.
    void set_verdict_filter(int choice);
    // Only the files of one format family, or of all when empty.
    void set_family_filter(const QString& family);
    // The evidence filter's choice: 0 for any, else 1 + the level's number.
    void set_evidence_filter(int choice);
    // Only the files of one evidence level, or of all when none.
    void set_evidence_level_filter(std::optional<EvidenceLevel> level);

    // Keyed by the path exactly as received, in the bytes the file system
    // uses: one file under two path texts has two entries.
    // Kept in the list's rows as the workers' JSON, parsed when read.
    FileResults files_metadata{FileResults::Part::metadata};
    FileResults files_integrity{FileResults::Part::integrity};
    // What the file was when its results were made; nothing for a path at
    // which nothing existed.
    std::map<std::string, std::optional<FileStamp>> files_stamp;
    QPushButton* add_btn = nullptr;
    FileTableModel* file_rows = nullptr;   // every listed file
    FileFilterModel* shown_rows = nullptr; // those the filters let through, sorted
    FileTable* file_list = nullptr;
    QLineEdit* txt_name_filter = nullptr;
    QComboBox* cmb_verdict_filter = nullptr;
    QComboBox* cmb_evidence_filter = nullptr;  // "Any proof", then each level
    QLabel* lbl_family_filter = nullptr;  // names the family picked in the summary
    SummaryView* summary = nullptr;
    QDockWidget* summary_dock = nullptr;
    CustomTabWidget* tabs = nullptr;
    QLabel* lbl_file_count = nullptr;
    ElidedLabel* lbl_current_path = nullptr;  // cut in the middle when the bar is narrow
    QPushButton* btn_cancel_scan = nullptr;  // in the status bar while the shown file is read
    QAction* act_import_files = nullptr;
    QAction* act_import_folder = nullptr;
    QAction* act_export = nullptr;
    QAction* act_quit = nullptr;
    QAction* act_remove = nullptr;
    QAction* act_rescan = nullptr;
    QAction* act_copy_path = nullptr;
    QAction* act_open_folder = nullptr;
    QAction* act_verify = nullptr;
    QAction* act_keep_catalog = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The one place that asks for the engines: the stamp of one path now,
    // its results when the worker answers.
    // `catalog_read` says how far the catalog may answer for the file.
    void scan_file(const std::string& key, CatalogRead catalog_read = CatalogRead::stored_if_untouched);
    void submit_scan(const std::string& key, unsigned what, std::optional<CatalogTicket> ticket);
    void engines_answered(const ScanResult& result);
    void store_results(const std::string& key, const ScanResult& result);
    void store_answer(const std::string& key, const CatalogAnswer& answer);
    // A request the window no longer waits for.
    void forget_request(std::uint64_t id);
    unsigned engines_what(const std::string& key) const;
    void open_catalog();
    void catalog_failed(const std::string& message);
    // Commits the catalog's open batch once it has waited long enough.
    void schedule_catalog_commit();
    // The shown file's tabs and the Cancel button while its scan runs.
    void show_scan_progress();
    // Lets the event loop run until none of `keys` is being scanned; false
    // when the user gave up.
    bool wait_for_scans(const std::vector<std::string>& keys);
    // Scans the path again when the file is no longer the one scanned.
    void refresh_if_changed(const std::string& key);
    QString selected_path() const;
    // Whether the listed path was found by a folder walk (a link there is
    // never read through).
    bool is_walked(const std::string& key) const;
    void show_file_count();
    void remember_column_widths();
    void build_actions();
    void show_list_menu(const QPoint& at);

    Availability flags_;
    ScanService* scans_ = nullptr;
    // The engine scan on its way for a path, and back.
    std::map<std::string, std::uint64_t> engine_requests_;
    std::map<std::uint64_t, std::string> request_keys_;
    std::string shown_key_;
    // Listed files whose scan the user stopped: no results, scanned again
    // when next selected.
    std::set<std::string> cancelled_keys_;
    QTimer* progress_timer_ = nullptr;
    std::string catalog_file_;
    std::unique_ptr<CatalogSession> catalog_;
    // What the catalog needs back with each reading it had a part in.
    std::map<std::uint64_t, CatalogTicket> catalog_tickets_;
    QTimer* catalog_timer_ = nullptr;
};

}  // namespace tavrel
