#include "app/main_window.h"

#include "app/custom_list_widget.h"
#include "app/file_icons.h"
#include "app/report_export.h"
#include "core/path_text.h"
#include "inspector/custom_tab_widget.h"
#include "inspector/scan_service.h"
#include "inspector/visible_text.h"
#include "scan/failure_report.h"
#include "scan/protocol.h"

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
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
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

CustomMainWindow::CustomMainWindow(Availability flags, ScanOptions scan_options) : flags_(flags)
{
    // One file at a time per worker: the file the user selects goes to the
    // first worker that is free, never behind another in a worker's socket.
    scan_options.files_per_worker = 1;
    scans_ = new ScanService(std::move(scan_options), this);
    connect(scans_, &ScanService::finished, this, &CustomMainWindow::engines_answered);
    connect(scans_, &ScanService::progressed, this, [this](const ScanProgress& progress) {
        const auto pending = engine_requests_.find(shown_key_);
        if (pending != engine_requests_.end() && pending->second == progress.id)
            show_scan_progress();
    });
    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(250);
    connect(progress_timer_, &QTimer::timeout, this, &CustomMainWindow::show_scan_progress);

    setWindowTitle("Tavrel Metadata Viewer");
    // A missing or unreadable icon leaves the window without one, silently.
    setWindowIcon(QIcon(window_icon_path()));
    resize(1350, 850);

    add_btn = new QPushButton(QString::fromUtf8("\U0001F4C2 Import Files"));
    file_list = new CustomListWidget;
    tabs = new CustomTabWidget(nullptr, flags_, scans_);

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
    btn_cancel_scan = new QPushButton("Cancel scan");
    btn_cancel_scan->setVisible(false);
    statusBar()->addWidget(lbl_current_path, 1);
    statusBar()->addPermanentWidget(btn_cancel_scan);
    statusBar()->addPermanentWidget(lbl_file_count);
    show_file_count();

    build_actions();

    connect(add_btn, &QPushButton::clicked, this, &CustomMainWindow::open_file_dialog);
    connect(file_list, &QListWidget::itemSelectionChanged, this,
            &CustomMainWindow::selection_changed);
    file_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(file_list, &QWidget::customContextMenuRequested, this,
            &CustomMainWindow::show_list_menu);
    connect(btn_cancel_scan, &QPushButton::clicked, this, &CustomMainWindow::cancel_shown_scan);
    connect(tabs, &CustomTabWidget::preview_shown, this, &CustomMainWindow::show_scan_progress);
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
    // Taken before the worker reads the file, so a change made while it
    // runs is seen at the next selection.
    const bool walked = walked_keys_.contains(key);
    files_stamp.insert_or_assign(key, read_file_stamp(key, !walked));
    // A scan still on its way for the path is older than the file now.
    if (const auto old = engine_requests_.find(key); old != engine_requests_.end()) {
        scans_->cancel(old->second);
        request_keys_.erase(old->second);
        engine_requests_.erase(old);
    }
    const std::uint64_t id = scans_->submit({key,
                                             WANT_ENGINES | scan_protocol::availability_bits(flags_) |
                                                 (walked ? WALKED : 0u),
                                             ENGINES_BUDGET, key == shown_key_});
    engine_requests_[key] = id;
    request_keys_[id] = key;
}

void CustomMainWindow::engines_answered(const ScanResult& result)
{
    const auto found = request_keys_.find(result.id);
    if (found == request_keys_.end())
        return;  // a preview, or a scan given up
    const std::string key = found->second;
    request_keys_.erase(found);
    engine_requests_.erase(key);
    store_results(key, result);
}

void CustomMainWindow::store_results(const std::string& key, const ScanResult& result)
{
    ScanResult usable = result;
    TagMap metadata;
    TagMap report;
    try {
        metadata = scan_protocol::tag_map_from_json(usable.metadata_json);
        report = scan_protocol::tag_map_from_json(usable.integrity_json);
    } catch (const std::exception& error) {
        fill_failure_result(usable, std::string("the reader's answer could not be read: ") + error.what());
        metadata = scan_protocol::tag_map_from_json(usable.metadata_json);
        report = scan_protocol::tag_map_from_json(usable.integrity_json);
    }
    files_metadata.insert_or_assign(key, std::move(metadata));
    files_integrity.insert_or_assign(key, std::move(report));
    if (key != shown_key_)
        return;
    tabs->update_tags(files_metadata.at(key));
    tabs->update_integrity_report(files_integrity.at(key));
    show_scan_progress();
}

void CustomMainWindow::show_scan_progress()
{
    const auto pending = engine_requests_.find(shown_key_);
    const bool scanning = pending != engine_requests_.end();
    btn_cancel_scan->setVisible(scanning || tabs->preview_pending());
    if (!scanning) {
        progress_timer_->stop();
        return;
    }
    if (!progress_timer_->isActive())
        progress_timer_->start();
    QString text = QString::fromUtf8("Waiting for a free reader\u2026");
    for (const RunningScan& scan : scans_->running()) {
        if (scan.id != pending->second)
            continue;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - scan.started).count();
        text = QString::fromUtf8("Scanning\u2026 %1 s").arg(seconds);
        const ScanProgress& progress = scan.last_progress;
        const QString unit = QString::fromStdString(progress.unit);
        if (progress.total > 0)
            text += QString::fromUtf8(" \u2014 %1 of %2 %3")
                        .arg(std::floor(progress.done), 0, 'f', 0)
                        .arg(std::floor(progress.total), 0, 'f', 0)
                        .arg(unit);
        else if (progress.done > 0)
            text += QString::fromUtf8(" \u2014 %1 %2").arg(std::floor(progress.done), 0, 'f', 0).arg(unit);
    }
    tabs->show_integrity_waiting(text);
}

void CustomMainWindow::cancel_shown_scan()
{
    const auto pending = engine_requests_.find(shown_key_);
    if (pending != engine_requests_.end()) {
        const std::uint64_t id = pending->second;
        scans_->cancel(id);
        request_keys_.erase(id);
        engine_requests_.erase(pending);
        ScanResult stopped;
        stopped.id = id;
        stopped.path = shown_key_;
        stopped.what = WANT_ENGINES;
        fill_failure_result(stopped, CANCELLED_SCAN_TEXT);
        store_results(shown_key_, stopped);
    }
    tabs->cancel_preview(CANCELLED_SCAN_TEXT);
    show_scan_progress();
}

bool CustomMainWindow::scans_settled() const
{
    return engine_requests_.empty() && !tabs->preview_pending();
}

void CustomMainWindow::refresh_if_changed(const std::string& key)
{
    const auto known = files_stamp.find(key);
    if (known != files_stamp.end() && known->second == read_file_stamp(key, !walked_keys_.contains(key)))
        return;
    scan_file(key);
}

void CustomMainWindow::ingest_files(const QStringList& paths, bool walked)
{
    for (const QString& path : paths) {
        const std::string key = path_key(path);
        // Every listed path has a stamp from the moment it is listed.
        if (files_stamp.contains(key))
            continue;
        if (walked)
            walked_keys_.insert(key);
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
    ingest_files(entries, true);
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
    shown_key_ = key;
    refresh_if_changed(key);
    const auto pending = engine_requests_.find(key);
    if (pending != engine_requests_.end())
        scans_->hurry(pending->second);  // the file looked at goes first
    const bool scanning = pending != engine_requests_.end();
    tabs->stop_media_playback();
    if (scanning) {
        tabs->show_metadata_waiting();
        tabs->update_integrity_report({});
    } else {
        tabs->update_tags(files_metadata.at(key));
        tabs->update_integrity_report(files_integrity.at(key));
    }
    tabs->render_universal_preview(path, walked_keys_.contains(key));
    show_scan_progress();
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
        walked_keys_.erase(key);
        if (const auto pending = engine_requests_.find(key); pending != engine_requests_.end()) {
            scans_->cancel(pending->second);
            request_keys_.erase(pending->second);
            engine_requests_.erase(pending);
        }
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
        shown_key_.clear();
        show_scan_progress();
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
    if (!wait_for_scans(keys))
        return "the export was cancelled";
    // The event loop ran meanwhile: a row may have gone or been rescanned.
    for (const std::string& key : keys)
        if (!files_metadata.contains(key) || engine_requests_.contains(key))
            return "the list changed while the report waited for its scans";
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

bool CustomMainWindow::wait_for_scans(const std::vector<std::string>& keys)
{
    const auto unfinished = [&] {
        return static_cast<int>(std::count_if(keys.begin(), keys.end(),
                                              [this](const std::string& key) { return engine_requests_.contains(key); }));
    };
    const int total = unfinished();
    if (total == 0)
        return true;
    // The report is whole or not written: it waits for the files still
    // being read, and a dialog shows how many while it takes long.
    QProgressDialog progress(count_text(total, "Waiting for 1 file to be scanned\u2026",
                                        "Waiting for %1 files to be scanned\u2026"),
                             "Cancel", 0, total, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setValue(0);
    QEventLoop loop;
    const auto check = [&] {
        const int left = unfinished();
        progress.setValue(total - left);
        if (left == 0)
            loop.quit();
    };
    const auto finished = connect(scans_, &ScanService::finished, &loop, check, Qt::QueuedConnection);
    connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(finished);
    return unfinished() == 0;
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
