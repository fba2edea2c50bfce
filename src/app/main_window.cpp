#include "app/main_window.h"

#include "app/custom_list_widget.h"
#include "app/file_icons.h"
#include "app/report_export.h"
#include "core/file_context.h"
#include "core/path_text.h"
#include "engine/engine.h"
#include "inspector/custom_tab_widget.h"
#include "inspector/visible_text.h"
#include "integrity/integrity.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tavrel {
namespace {

// The engines and the cache keys take the path in the file system's bytes.
std::string path_key(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString window_icon_path()
{
    const QString beside_program = QDir(QCoreApplication::applicationDirPath()).filePath("icon.ico");
    return QFileInfo::exists(beside_program) ? beside_program : QStringLiteral("icon.ico");
}

QString count_text(int count, const char* one, const char* many)
{
    return count == 1 ? QString(one) : QString(many).arg(count);
}

// Qt shows a tooltip that looks like markup as rich text; a path is shown as
// the characters it holds, on one line.
QString plain_tooltip(const QString& text)
{
    return "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>";
}

// How long a note stays in the status bar before the file count and path
// come back.
constexpr int NOTE_MS = 8000;

}  // namespace

CustomMainWindow::CustomMainWindow(Availability flags) : flags_(flags)
{
    setWindowTitle("Tavrel Metadata Viewer");
    // A missing or unreadable icon leaves the window without one, silently.
    setWindowIcon(QIcon(window_icon_path()));
    resize(1350, 850);

    add_btn = new QPushButton(QString::fromUtf8("\U0001F4C2 Import Files"));
    file_list = new CustomListWidget;
    tabs = new CustomTabWidget(nullptr, flags_);

    auto* central = new QWidget;
    auto* central_layout = new QHBoxLayout(central);
    auto* splitter = new QSplitter(Qt::Horizontal);
    central_layout->addWidget(splitter);

    auto* left_pane = new QWidget;
    auto* left_layout = new QVBoxLayout(left_pane);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->addWidget(add_btn);
    left_layout->addWidget(file_list);
    splitter->addWidget(left_pane);
    splitter->addWidget(tabs);
    splitter->setSizes({350, 1000});
    // In a narrow window the list keeps a usable width and never collapses
    // out of sight; the handle is wide enough to find.
    left_pane->setMinimumWidth(220);
    splitter->setCollapsible(0, false);
    splitter->setHandleWidth(8);
    setCentralWidget(central);

    lbl_current_path = new QLabel;
    lbl_current_path->setTextFormat(Qt::PlainText);
    lbl_current_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_file_count = new QLabel;
    lbl_file_count->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(lbl_current_path, 1);
    statusBar()->addPermanentWidget(lbl_file_count);
    show_file_count();

    build_actions();

    connect(add_btn, &QPushButton::clicked, this, &CustomMainWindow::open_file_dialog);
    connect(file_list, &QListWidget::itemSelectionChanged, this,
            &CustomMainWindow::selection_changed);
    file_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(file_list, &QWidget::customContextMenuRequested, this,
            &CustomMainWindow::show_list_menu);
    connect(tabs, &CustomTabWidget::link_not_opened, this, [this](const QString&) {
        statusBar()->showMessage("The map link could not be opened: no web browser is installed.",
                                 NOTE_MS);
    });
}

void CustomMainWindow::build_actions()
{
    const auto make = [this](const char* text, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        if (!keys.isEmpty())
            action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);  // the shortcut works wherever the focus is
        return action;
    };
    // Delete belongs to the list alone: in a table cell being edited it
    // deletes characters.
    const auto list_only = [this](QAction* action) {
        removeAction(action);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        file_list->addAction(action);
        return action;
    };
    act_import_files = make("Import Files\u2026", QKeySequence(Qt::CTRL | Qt::Key_O),
                            &CustomMainWindow::open_file_dialog);
    act_import_folder = make("Import Folder\u2026", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                             &CustomMainWindow::open_folder_dialog);
    act_export = make("Export report\u2026", QKeySequence(), &CustomMainWindow::open_export_dialog);
    act_quit = make("Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), &QWidget::close);
    act_remove = list_only(make("Remove", QKeySequence(Qt::Key_Delete),
                                &CustomMainWindow::remove_selected_files));
    act_rescan = make("Rescan", QKeySequence(Qt::Key_F5), &CustomMainWindow::rescan_selected_file);
    act_copy_path = make("Copy path", QKeySequence(), &CustomMainWindow::copy_selected_path);
    act_open_folder = make("Open containing folder", QKeySequence(),
                           &CustomMainWindow::open_containing_folder);

    QMenu* file_menu = menuBar()->addMenu("&File");
    file_menu->addAction(act_import_files);
    file_menu->addAction(act_import_folder);
    file_menu->addSeparator();
    file_menu->addAction(act_export);
    file_menu->addSeparator();
    file_menu->addAction(act_quit);
    menuBar()->addMenu("&List")->addActions(list_menu_actions());
}

QList<QAction*> CustomMainWindow::list_menu_actions() const
{
    return {act_remove, act_rescan, act_copy_path, act_open_folder};
}

void CustomMainWindow::show_list_menu(const QPoint& at)
{
    if (file_list->itemAt(at) == nullptr)
        return;
    QMenu menu(this);
    menu.addActions(list_menu_actions());
    menu.exec(file_list->viewport()->mapToGlobal(at));
}

void CustomMainWindow::open_file_dialog()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, "Select Files for Inspection", QString(), IMPORT_FILE_FILTER);
    if (!paths.isEmpty())
        ingest_files(paths);
}

void CustomMainWindow::open_folder_dialog()
{
    const QString folder = QFileDialog::getExistingDirectory(this, "Select a Folder for Inspection");
    if (!folder.isEmpty())
        ingest_folder(folder);
}

void CustomMainWindow::open_export_dialog()
{
    const QString target = QFileDialog::getSaveFileName(
        this, "Export report", "tavrel-report.jsonl",
        "JSON lines (*.jsonl);;CSV (*.csv);;All Files (*)");
    if (target.isEmpty())
        return;
    const QString error = export_report(target);
    statusBar()->showMessage(error.isEmpty()
                                 ? count_text(file_list->count(), "Report of 1 file written to %2",
                                              "Report of %1 files written to %2")
                                       .arg(target)
                                 : "The report could not be written: " + error,
                             NOTE_MS);
}

void CustomMainWindow::scan_file(const std::string& key)
{
    // Taken before the engines read the file, so a change made while they
    // run is seen at the next selection.
    files_stamp.insert_or_assign(key, read_file_stamp(key));
    // One reading context for both engines, as the command line does it.
    FileContext file(key);
    files_metadata.insert_or_assign(key, run_ultra_engine(file, flags_));
    files_integrity.insert_or_assign(key, run_integrity_engine(file, flags_));
}

void CustomMainWindow::refresh_if_changed(const std::string& key)
{
    const auto known = files_stamp.find(key);
    if (known != files_stamp.end() && known->second == read_file_stamp(key))
        return;
    scan_file(key);
}

void CustomMainWindow::ingest_files(const QStringList& paths)
{
    for (const QString& path : paths) {
        const std::string key = path_key(path);
        if (files_metadata.contains(key))
            continue;
        const std::string_view icon = file_icon(extension_key(key));
        scan_file(key);
        auto* row = new QListWidgetItem(
            QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size())) + ' ' +
            visible_controls(path.mid(path.lastIndexOf('/') + 1)));
        row->setData(Qt::UserRole, path);
        row->setToolTip(plain_tooltip(visible_controls(path)));
        file_list->addItem(row);
    }
    show_file_count();
    // The first batch shows its first file at once; later batches leave the
    // user's current row alone.
    if (file_list->count() > 0 && file_list->currentRow() < 0)
        file_list->setCurrentRow(0);
}

void CustomMainWindow::ingest_folder(const QString& folder)
{
    const QStringList entries = entries_below(folder);
    ingest_files(entries);
    if (entries.isEmpty())
        statusBar()->showMessage("No files found below " + visible_controls(folder), NOTE_MS);
}

void CustomMainWindow::ingest_arguments(const QStringList& arguments)
{
    QStringList paths;
    int missing = 0;
    for (const QString& argument : arguments) {
        const QString path = QDir::current().absoluteFilePath(argument);
        if (QFileInfo::exists(path))
            paths << path;
        else
            ++missing;
    }
    ingest_files(paths);
    if (missing > 0)
        statusBar()->showMessage(count_text(missing, "1 file named on the command line does not exist",
                                            "%1 files named on the command line do not exist"),
                                 NOTE_MS);
}

void CustomMainWindow::report_discarded_drop(int count)
{
    if (count > 0)
        statusBar()->showMessage(count_text(count, "1 dropped item was not a local file",
                                            "%1 dropped items were not local files"),
                                 NOTE_MS);
}

QString CustomMainWindow::selected_path() const
{
    const QList<QListWidgetItem*> selected = file_list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(Qt::UserRole).toString();
}

void CustomMainWindow::selection_changed()
{
    const QList<QListWidgetItem*> selected = file_list->selectedItems();
    if (selected.isEmpty())
        return;
    const QString path = selected.first()->data(Qt::UserRole).toString();
    const std::string key = path_key(path);
    refresh_if_changed(key);
    const TagMap none;
    const auto entry = [&](const std::map<std::string, TagMap>& cache) -> const TagMap& {
        const auto it = cache.find(key);
        return it == cache.end() ? none : it->second;
    };
    tabs->stop_media_playback();
    tabs->update_tags(entry(files_metadata));
    tabs->update_integrity_report(entry(files_integrity));
    tabs->render_universal_preview(path);
    lbl_current_path->setText(visible_controls(path));
}

void CustomMainWindow::remove_selected_files()
{
    const QList<QListWidgetItem*> selected = file_list->selectedItems();
    if (selected.isEmpty())
        return;
    int next_row = file_list->count();
    for (QListWidgetItem* item : selected) {
        const std::string key = path_key(item->data(Qt::UserRole).toString());
        files_metadata.erase(key);
        files_integrity.erase(key);
        files_stamp.erase(key);
        next_row = std::min(next_row, file_list->row(item));
    }
    {
        // Rows go without each removal showing a neighbour on the way.
        const QSignalBlocker quiet(file_list);
        for (QListWidgetItem* item : selected)
            delete file_list->takeItem(file_list->row(item));
    }
    show_file_count();
    if (file_list->count() == 0) {
        tabs->clear_views();
        lbl_current_path->clear();
        return;
    }
    file_list->setCurrentRow(std::min(next_row, file_list->count() - 1),
                             QItemSelectionModel::ClearAndSelect);
    selection_changed();
}

void CustomMainWindow::rescan_selected_file()
{
    const QString path = selected_path();
    if (path.isEmpty())
        return;
    scan_file(path_key(path));
    selection_changed();
}

void CustomMainWindow::copy_selected_path()
{
    const QString path = selected_path();
    if (!path.isEmpty())
        QApplication::clipboard()->setText(path);
}

void CustomMainWindow::open_containing_folder()
{
    const QString path = selected_path();
    if (path.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        statusBar()->showMessage("The containing folder could not be opened: no file manager is "
                                 "installed.",
                                 NOTE_MS);
}

QString CustomMainWindow::export_report(const QString& target)
{
    std::vector<ReportEntry> entries;
    entries.reserve(static_cast<std::size_t>(file_list->count()));
    // Results are made true first, then gathered: a later scan must not move
    // an entry that an earlier one refers to.
    std::vector<std::string> keys;
    for (int i = 0; i < file_list->count(); ++i) {
        keys.push_back(path_key(file_list->item(i)->data(Qt::UserRole).toString()));
        refresh_if_changed(keys.back());
    }
    for (const std::string& key : keys)
        entries.push_back({key, files_metadata.at(key), files_integrity.at(key)});
    const std::string text = report_text(entries, report_format_for(target));

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        return out.errorString();
    if (!out.commit())
        return out.errorString();
    return {};
}

void CustomMainWindow::show_file_count()
{
    lbl_file_count->setText(count_text(file_list->count(), "1 file", "%1 files"));
}

void CustomMainWindow::closeEvent(QCloseEvent* event)
{
    tabs->stop_media_playback();
    event->accept();
}

}  // namespace tavrel
