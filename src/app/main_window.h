#pragma once

#include "app/file_stamp.h"
#include "core/tag_map.h"
#include "core/availability.h"

#include <QMainWindow>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QPushButton;

namespace tavrel {

// The import dialog's one filter. "*" rather than "*.*": on Linux the latter
// hides every name without a dot (Makefile, README), which the program reads
// like any other file.
inline constexpr const char* IMPORT_FILE_FILTER = "All Files (*)";

class CustomListWidget;
class CustomTabWidget;

// The application's one window: the import button and file list on the left,
// the inspector panel on the right, and the results of both engines for every
// path listed, kept while the file stays as it was scanned.
class CustomMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit CustomMainWindow(Availability flags = {});

    void open_file_dialog();
    void open_folder_dialog();
    void open_export_dialog();
    // Runs both engines once for every path not listed yet and lists it.
    void ingest_files(const QStringList& paths);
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
    void copy_selected_path();
    void open_containing_folder();
    // Writes every listed file's results to `target`, as JSON lines or CSV by
    // its extension. The error text, or an empty one on success.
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
    // The one place that runs the engines: results and stamp of one path.
    void scan_file(const std::string& key);
    // Scans the path again when the file is no longer the one scanned.
    void refresh_if_changed(const std::string& key);
    QString selected_path() const;
    void show_file_count();
    void build_actions();
    void show_list_menu(const QPoint& at);

    Availability flags_;
};

}  // namespace tavrel
