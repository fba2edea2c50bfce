#pragma once

#include "core/tag_map.h"
#include "core/availability.h"

#include <QMainWindow>
#include <QStringList>

#include <map>
#include <string>

class QPushButton;

namespace tavrel {

class CustomListWidget;
class CustomTabWidget;

// The application's one window: the import button and file list on the left,
// the inspector panel on the right, and the results of both engines for every
// path ingested, kept for the life of the process.
class CustomMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit CustomMainWindow(Availability flags = {});

    void open_file_dialog();
    // Runs both engines once for every path not listed yet and lists it.
    void ingest_files(const QStringList& paths);
    void selection_changed();

    // Keyed by the path exactly as received, in the bytes the file system
    // uses: one file under two path texts has two entries.
    std::map<std::string, TagMap> files_metadata;
    std::map<std::string, TagMap> files_integrity;
    QPushButton* add_btn = nullptr;
    CustomListWidget* file_list = nullptr;
    CustomTabWidget* tabs = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Availability flags_;
};

}  // namespace tavrel
