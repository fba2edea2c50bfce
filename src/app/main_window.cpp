#include "app/main_window.h"

#include "app/elided_label.h"
#include "app/file_icons.h"
#include "app/file_table.h"
#include "app/file_table_model.h"
#include "app/quiet_fonts.h"
#include "app/report_export.h"
#include "app/summary_view.h"
#include "formats/format_table.h"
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
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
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
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrel {
namespace {

// The engines and the cache keys take the path in the file system's bytes.
std::string path_key(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString path_text(const std::string& key) { return QFile::decodeName(QByteArray::fromStdString(key)); }

// Digits in groups of three with a space between ("3 041"), for the counts
// of a batch.
QString grouped(int value)
{
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, ' ');
    return digits;
}

// The verdict filter's choices, in VerdictFilter's order.
const char* const VERDICT_FILTER_NAMES[] = {"All", "Damaged", "Warnings", "Not checked / unsupported",
                                            "Failed scans"};

// Where the list's column widths are kept between runs.
constexpr const char* COLUMN_WIDTHS_SETTING = "list/columnWidths";


QString count_text(int count, const char* one, const char* many)
{
    return count == 1 ? QString(one) : QString(many).arg(count);
}

// How long a note stays in the status bar before the file count and path
// come back.
constexpr int NOTE_MS = 8000;
// A catalog that stopped working is a note worth more time to read.
constexpr int CATALOG_NOTE_MS = 30000;

// Whether the window keeps its catalog; the command line's --no-catalog and
// TAVREL_NO_CATALOG turn it off for one run without touching this.
constexpr const char* CATALOG_SETTING = "catalog/enabled";

}  // namespace

QIcon window_icon(const QString& program_folder)
{
    const QString beside_program = QDir(program_folder).filePath("icon.ico");
    if (QFileInfo::exists(beside_program))
        return QIcon(beside_program);
    const QIcon themed = QIcon::fromTheme("tavrel-viewer");
    if (!themed.isNull())
        return themed;
    return QIcon(QStringLiteral("icon.ico"));
}

MainWindow::MainWindow(Availability flags, ScanOptions scan_options, std::string catalog_file)
    : flags_(flags), catalog_file_(std::move(catalog_file))
{
    quiet_font_logging();
    // One file at a time per worker: the file the user selects goes to the
    // first worker that is free, never behind another in a worker's socket.
    scan_options.files_per_worker = 1;
    // The longest expected files start first, so an import does not end
    // waiting on a slow file begun last; the file looked at still goes
    // ahead of all.
    scan_options.longest_first = true;
    scans_ = new ScanService(std::move(scan_options), this);
    connect(scans_, &ScanService::finished, this, &MainWindow::engines_answered);
    connect(scans_, &ScanService::progressed, this, [this](const ScanProgress& progress) {
        const auto pending = engine_requests_.find(shown_key_);
        if (pending != engine_requests_.end() && pending->second == progress.id)
            show_scan_progress();
    });
    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(250);
    connect(progress_timer_, &QTimer::timeout, this, &MainWindow::show_scan_progress);

    setWindowTitle("Tavrel Metadata Viewer");
    // A missing or unreadable icon leaves the window without one, silently.
    setWindowIcon(window_icon(QCoreApplication::applicationDirPath()));
    resize(1350, 850);

    add_btn = new QPushButton(QString::fromUtf8("\U0001F4C2 Import Files"));
    file_rows = new FileTableModel(this);
    files_metadata.read_from(file_rows);
    files_integrity.read_from(file_rows);
    shown_rows = new FileFilterModel(file_rows, this);
    file_list = new FileTable;
    file_list->setModel(shown_rows);
    {
        // Widths the user gave the columns last time, where there are any.
        const QList<QVariant> widths = QSettings().value(COLUMN_WIDTHS_SETTING).toList();
        for (int column = 0; column < widths.size() && column < COLUMN_COUNT; ++column)
            if (const int width = widths[column].toInt(); width > 0)
                file_list->setColumnWidth(column, width);
    }
    txt_name_filter = new QLineEdit;
    txt_name_filter->setPlaceholderText("Filter by name");
    txt_name_filter->setClearButtonEnabled(true);
    cmb_verdict_filter = new QComboBox;
    for (const char* name : VERDICT_FILTER_NAMES)
        cmb_verdict_filter->addItem(name);
    cmb_evidence_filter = new QComboBox;
    cmb_evidence_filter->addItem("Any proof");
    // Narrow beside the verdict filter, so that the list keeps its share of
    // the window; the open box still shows each level's whole name.
    cmb_evidence_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmb_evidence_filter->setMinimumContentsLength(9);
    for (std::size_t level = 0; level < EVIDENCE_LEVELS; ++level)
        cmb_evidence_filter->addItem(
            QString::fromUtf8(evidence_level_name(static_cast<EvidenceLevel>(level)).data(),
                              static_cast<qsizetype>(evidence_level_name(static_cast<EvidenceLevel>(level)).size())));
    lbl_family_filter = new QLabel;
    lbl_family_filter->setTextFormat(Qt::PlainText);
    lbl_family_filter->setVisible(false);
    tabs = new CustomTabWidget(nullptr, flags_, scans_);

    auto* central = new QWidget;
    auto* central_layout = new QHBoxLayout(central);
    auto* splitter = new QSplitter(Qt::Horizontal);
    central_layout->addWidget(splitter);

    auto* left_pane = new QWidget;
    auto* left_layout = new QVBoxLayout(left_pane);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->addWidget(add_btn);
    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(txt_name_filter, 1);
    filter_row->addWidget(cmb_verdict_filter);
    filter_row->addWidget(cmb_evidence_filter);
    left_layout->addLayout(filter_row);
    left_layout->addWidget(lbl_family_filter);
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

    summary = new SummaryView(file_rows);
    summary_dock = new QDockWidget("Summary", this);
    summary_dock->setObjectName("summary");
    summary_dock->setWidget(summary);
    summary_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::BottomDockWidgetArea, summary_dock);
    connect(summary, &SummaryView::family_picked, this, &MainWindow::set_family_filter);
    connect(summary, &SummaryView::evidence_picked, this, &MainWindow::set_evidence_level_filter);

    lbl_current_path = new ElidedLabel;
    lbl_file_count = new QLabel;
    lbl_file_count->setTextFormat(Qt::PlainText);
    btn_cancel_scan = new QPushButton("Cancel scan");
    btn_cancel_scan->setVisible(false);
    statusBar()->addWidget(lbl_current_path, 1);
    statusBar()->addPermanentWidget(btn_cancel_scan);
    statusBar()->addPermanentWidget(lbl_file_count);
    show_file_count();

    catalog_timer_ = new QTimer(this);
    catalog_timer_->setSingleShot(true);
    connect(catalog_timer_, &QTimer::timeout, this, [this] {
        if (catalog_)
            catalog_->tick();
        schedule_catalog_commit();
    });
    build_actions();
    if (QSettings().value(CATALOG_SETTING, true).toBool())
        open_catalog();

    connect(add_btn, &QPushButton::clicked, this, &MainWindow::open_file_dialog);
    connect(file_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::selection_changed);
    connect(file_rows, &FileTableModel::totals_changed, this, &MainWindow::show_file_count);
    connect(txt_name_filter, &QLineEdit::textChanged, shown_rows, &FileFilterModel::set_name_filter);
    // A filter that hides the file on show moves the selection to the first
    // file it lets through, so the tabs never show a file the list hides.
    connect(shown_rows, &QAbstractItemModel::layoutChanged, this, [this] {
        if (file_list->count() > 0 && file_list->currentRow() < 0)
            file_list->setCurrentRow(0);
    });
    connect(cmb_verdict_filter, &QComboBox::currentIndexChanged, this, &MainWindow::set_verdict_filter);
    connect(cmb_evidence_filter, &QComboBox::currentIndexChanged, this, &MainWindow::set_evidence_filter);
    connect(file_list->header(), &QHeaderView::sectionResized, this,
            &MainWindow::remember_column_widths);
    file_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(file_list, &QWidget::customContextMenuRequested, this,
            &MainWindow::show_list_menu);
    connect(btn_cancel_scan, &QPushButton::clicked, this, &MainWindow::cancel_shown_scan);
    connect(tabs, &CustomTabWidget::preview_shown, this, &MainWindow::show_scan_progress);
    connect(tabs, &CustomTabWidget::link_not_opened, this, [this](const QString&) {
        statusBar()->showMessage("The map link could not be opened: no web browser is installed.",
                                 NOTE_MS);
    });
}

void MainWindow::build_actions()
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
                            &MainWindow::open_file_dialog);
    act_import_folder = make("Import Folder\u2026", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                             &MainWindow::open_folder_dialog);
    act_export = make("Export report\u2026", QKeySequence(), &MainWindow::open_export_dialog);
    act_quit = make("Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), &QWidget::close);
    act_remove = list_only(make("Remove", QKeySequence(Qt::Key_Delete),
                                &MainWindow::remove_selected_files));
    act_rescan = make("Rescan", QKeySequence(Qt::Key_F5), &MainWindow::rescan_selected_file);
    act_copy_path = make("Copy path", QKeySequence(), &MainWindow::copy_selected_path);
    act_open_folder = make("Open containing folder", QKeySequence(),
                           &MainWindow::open_containing_folder);
    act_verify = make("Verify contents", QKeySequence(), &MainWindow::verify_listed_files);
    act_keep_catalog = new QAction("Keep a catalog of results", this);
    act_keep_catalog->setCheckable(true);
    act_keep_catalog->setChecked(QSettings().value(CATALOG_SETTING, true).toBool());
    // Turned off for this run (--no-catalog, TAVREL_NO_CATALOG): nothing to
    // turn on.
    act_keep_catalog->setEnabled(!catalog_file_.empty());
    connect(act_keep_catalog, &QAction::toggled, this, &MainWindow::set_catalog_enabled);

    QMenu* file_menu = menuBar()->addMenu("&File");
    file_menu->addAction(act_import_files);
    file_menu->addAction(act_import_folder);
    file_menu->addSeparator();
    file_menu->addAction(act_export);
    file_menu->addSeparator();
    file_menu->addAction(act_keep_catalog);
    file_menu->addSeparator();
    file_menu->addAction(act_quit);
    menuBar()->addMenu("&List")->addActions(list_menu_actions());

    // Ctrl+F in the list goes to its name filter; the metadata tree has a
    // Ctrl+F of its own.
    auto* find_in_list = new QAction("Filter by name", file_list);
    find_in_list->setShortcut(QKeySequence::Find);
    find_in_list->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find_in_list, &QAction::triggered, this, [this] {
        txt_name_filter->setFocus(Qt::ShortcutFocusReason);
        txt_name_filter->selectAll();
    });
    file_list->addAction(find_in_list);
    QMenu* view_menu = menuBar()->addMenu("&View");
    view_menu->addAction(summary_dock->toggleViewAction());
}

QList<QAction*> MainWindow::list_menu_actions() const
{
    return {act_remove, act_rescan, act_copy_path, act_open_folder, act_verify};
}

void MainWindow::show_list_menu(const QPoint& at)
{
    if (!file_list->indexAt(at).isValid())
        return;
    QMenu menu(this);
    menu.addActions(list_menu_actions());
    menu.exec(file_list->viewport()->mapToGlobal(at));
}

void MainWindow::open_file_dialog()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, "Select Files for Inspection", QString(), IMPORT_FILE_FILTER);
    if (!paths.isEmpty())
        ingest_files(paths);
}

void MainWindow::open_folder_dialog()
{
    const QString folder = QFileDialog::getExistingDirectory(this, "Select a Folder for Inspection");
    if (!folder.isEmpty())
        ingest_folder(folder);
}

void MainWindow::open_export_dialog()
{
    const QString target = QFileDialog::getSaveFileName(
        this, "Export report", "tavrel-report.jsonl",
        "JSON lines (*.jsonl);;CSV (*.csv);;All Files (*)");
    if (target.isEmpty())
        return;
    const QString error = export_report(target);
    statusBar()->showMessage(error.isEmpty()
                                 ? count_text(file_rows->rowCount(), "Report of 1 file written to %2",
                                              "Report of %1 files written to %2")
                                       .arg(target)
                                 : "The report could not be written: " + error,
                             NOTE_MS);
}

unsigned MainWindow::engines_what(const std::string& key) const
{
    return WANT_ENGINES | scan_protocol::availability_bits(flags_) | (is_walked(key) ? WALKED : 0u);
}

void MainWindow::forget_request(std::uint64_t id)
{
    request_keys_.erase(id);
    catalog_tickets_.erase(id);
}

void MainWindow::scan_file(const std::string& key, CatalogRead catalog_read)
{
    cancelled_keys_.erase(key);
    // Taken before the worker reads the file, so a change made while it
    // runs is seen at the next selection.
    const int row = file_rows->row_of(key);
    const bool walked = row >= 0 && file_rows->row(row).walked;
    const std::optional<FileStamp> stamp = read_file_stamp(key, !walked);
    files_stamp.insert_or_assign(key, stamp);
    if (row >= 0) {
        file_rows->set_facts(row, stamp ? stamp->size : -1, stamp ? stamp->modified_s : 0);
        file_rows->set_verdict(row, {}, VerdictKind::scanning);
    }
    // A scan still on its way for the path is older than the file now.
    if (const auto old = engine_requests_.find(key); old != engine_requests_.end()) {
        scans_->cancel(old->second);
        forget_request(old->second);
        engine_requests_.erase(old);
    }
    unsigned what = engines_what(key);
    std::optional<CatalogTicket> ticket;
    if (catalog_active()) {
        // Rows wait in the open batch only while nobody looks them up: a
        // file read a moment ago must be found by its row.
        if (catalog_->wait_ms() >= 0)
            catalog_->finish();
    }
    if (catalog_active()) {
        // An untouched file is answered at once, without a worker.
        if (const std::optional<CatalogAnswer> stored = catalog_->before_scan(key, what, ticket, catalog_read)) {
            store_answer(key, *stored);
            return;
        }
        // Only hashed: the reading is of the link itself all the same.
        if (walked)
            what |= WALKED;
    }
    submit_scan(key, what, std::move(ticket));
}

void MainWindow::submit_scan(const std::string& key, unsigned what, std::optional<CatalogTicket> ticket)
{
    const std::uint64_t id = scans_->submit({key, what, ENGINES_BUDGET, key == shown_key_});
    engine_requests_[key] = id;
    request_keys_[id] = key;
    if (ticket)
        catalog_tickets_.emplace(id, std::move(*ticket));
}

void MainWindow::engines_answered(const ScanResult& result)
{
    const auto found = request_keys_.find(result.id);
    if (found == request_keys_.end())
        return;  // a preview, or a scan given up
    const std::string key = found->second;
    request_keys_.erase(found);
    engine_requests_.erase(key);
    const auto ticket = catalog_tickets_.find(result.id);
    if (ticket == catalog_tickets_.end()) {
        store_results(key, result);
        return;
    }
    CatalogTicket kept = std::move(ticket->second);
    catalog_tickets_.erase(ticket);
    CatalogAnswer answer;
    if (!catalog_) {
        // The catalog was turned off while the file was read.
        if (kept.hash_only)
            submit_scan(key, engines_what(key), std::nullopt);
        else
            store_results(key, result);
        return;
    }
    if (const std::optional<unsigned> again = catalog_->after_scan(kept, result, engines_what(key), answer)) {
        // Only hashed, and the hash no longer matches: read it whole.
        submit_scan(key, *again | (is_walked(key) ? WALKED : 0u), std::move(kept));
        return;
    }
    schedule_catalog_commit();
    store_answer(key, answer);
}

void MainWindow::store_answer(const std::string& key, const CatalogAnswer& answer)
{
    if (const int row = file_rows->row_of(key); row >= 0)
        file_rows->set_verification(row, answer.last_verified_ns / 1000000000, answer.changed);
    ScanResult result;
    result.path = key;
    result.metadata_json = answer.metadata_json;
    result.integrity_json = answer.integrity_json;
    store_results(key, result);
}

void MainWindow::store_results(const std::string& key, const ScanResult& result)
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
    const int row = file_rows->row_of(key);
    if (row < 0)
        return;  // no longer listed
    const std::string* status = report.find("Scan:Status");
    // The results first, so that the verdict's change finds the row's level
    // in place for the filters and the summary.
    file_rows->set_results(row, usable.metadata_json, usable.integrity_json, evidence_level(report));
    file_rows->set_verdict(row, status ? QString::fromStdString(*status) : QString(), verdict_kind(report));
    if (key != shown_key_)
        return;
    tabs->update_tags(metadata);
    tabs->update_integrity_report(report);
    show_scan_progress();
}

void MainWindow::open_catalog()
{
    catalog_tickets_.clear();
    catalog_.reset();
    if (catalog_file_.empty())
        return;
    // The folder is made here, the file (0600) by the catalog itself.
    QDir().mkpath(QFileInfo(path_text(catalog_file_)).absolutePath());
    catalog_ = std::make_unique<CatalogSession>(
        CatalogSession::Settings{catalog_file_, false, TAVREL_VERSION},
        [this](const std::string& message) { catalog_failed(message); });
}

void MainWindow::catalog_failed(const std::string& message)
{
    // Said once: the session has let the catalog go and the scans go on
    // without it.
    statusBar()->showMessage(QString::fromUtf8("Catalog %1: %2; going on without it")
                                 .arg(visible_controls(path_text(catalog_file_)),
                                      QString::fromStdString(message)),
                             CATALOG_NOTE_MS);
}

void MainWindow::schedule_catalog_commit()
{
    if (!catalog_ || catalog_timer_->isActive())
        return;
    if (const int wait = catalog_->wait_ms(); wait >= 0)
        catalog_timer_->start(wait);
}

void MainWindow::set_catalog_enabled(bool enabled)
{
    QSettings().setValue(CATALOG_SETTING, enabled);
    if (act_keep_catalog->isChecked() != enabled)
        act_keep_catalog->setChecked(enabled);  // comes back here once, with nothing to do
    if (enabled == (catalog_ != nullptr))
        return;
    if (enabled) {
        open_catalog();
        return;
    }
    catalog_->finish();
    catalog_.reset();
    catalog_timer_->stop();
    // Readings already asked for keep their word on the hash; those that
    // were only to hash the file are asked again whole (engines_answered).
}

void MainWindow::verify_listed_files()
{
    if (!catalog_active()) {
        statusBar()->showMessage("Verify contents needs the catalog, which is not in use", NOTE_MS);
        return;
    }
    // Every listed file, whatever the filters show: an untouched one is
    // only hashed, and read whole when the hash no longer matches.
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(file_rows->rowCount()));
    for (int i = 0; i < file_rows->rowCount(); ++i)
        keys.push_back(file_rows->row(i).key);
    for (const std::string& key : keys)
        scan_file(key, CatalogRead::hash_again);
    selection_changed();
}

MainWindow::~MainWindow()
{
    // The rows of the last batch are on disk before the window goes.
    if (catalog_)
        catalog_->finish();
}

void MainWindow::show_scan_progress()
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

void MainWindow::cancel_shown_scan()
{
    const auto pending = engine_requests_.find(shown_key_);
    if (pending != engine_requests_.end()) {
        const std::uint64_t id = pending->second;
        scans_->cancel(id);
        forget_request(id);
        engine_requests_.erase(pending);
        // A stopped scan says nothing about the file: nothing is kept, and
        // the next look at it scans it again.
        cancelled_keys_.insert(shown_key_);
        if (const int row = file_rows->row_of(shown_key_); row >= 0) {
            file_rows->clear_results(row);
            file_rows->set_verdict(row, "Cancelled", VerdictKind::not_checked);
        }
    }
    tabs->show_scan_cancelled();
    show_scan_progress();
}

bool MainWindow::scans_settled() const
{
    return engine_requests_.empty() && !tabs->preview_pending();
}

void MainWindow::refresh_if_changed(const std::string& key)
{
    const auto known = files_stamp.find(key);
    if (!cancelled_keys_.contains(key) && known != files_stamp.end() &&
        known->second == read_file_stamp(key, !is_walked(key)))
        return;
    scan_file(key);
}

void MainWindow::ingest_files(const QStringList& paths, bool walked)
{
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
        keys.push_back(path_key(path));
    ingest_keys(keys, walked);
}

void MainWindow::ingest_keys(const std::vector<std::string>& keys, bool walked)
{
    std::vector<FileRow> rows;
    for (const std::string& key : keys) {
        // Every listed path has a stamp from the moment it is listed.
        if (files_stamp.contains(key))
            continue;
        files_stamp.emplace(key, std::nullopt);
        const std::string extension = extension_key(key);
        const std::string_view icon = file_icon(extension);
        const FormatRow* family = find_format(extension);
        const QString path = path_text(key);
        FileRow row;
        row.key = key;
        row.shown_name = QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size())) + ' ';
        row.name_from = static_cast<int>(row.shown_name.size());
        row.shown_name += visible_controls(path.mid(path.lastIndexOf('/') + 1));
        row.family = family ? family->name.data() : "other";
        row.walked = walked;
        rows.push_back(std::move(row));
    }
    file_rows->append(std::move(rows));
    for (const std::string& key : keys)
        if (!engine_requests_.contains(key) && !files_metadata.contains(key))
            scan_file(key);
    show_file_count();
    // The first batch shows its first file at once; later batches leave the
    // user's current row alone.
    if (file_list->count() > 0 && file_list->currentRow() < 0)
        file_list->setCurrentRow(0);
}

void MainWindow::ingest_folder(const QString& folder) { ingest_folder_key(path_key(folder)); }

void MainWindow::ingest_folder_key(const std::string& folder)
{
    const std::vector<std::string> entries = entries_below(folder);
    ingest_keys(entries, true);
    if (entries.empty())
        statusBar()->showMessage("No files found below " + visible_controls(path_text(folder)), NOTE_MS);
}

void MainWindow::ingest_arguments(const std::vector<std::string>& arguments)
{
    std::string here;
    if (char* working = ::getcwd(nullptr, 0)) {
        here = working;
        std::free(working);
    }
    std::vector<std::string> keys;
    int missing = 0;
    for (const std::string& argument : arguments) {
        std::string key = !argument.empty() && argument.front() == '/' ? argument : here + '/' + argument;
        struct stat status {};
        if (::stat(key.c_str(), &status) != 0) {
            ++missing;
        } else if (S_ISDIR(status.st_mode)) {
            // A folder on the command line is asked to be looked into, as
            // Import Folder does; a dropped one stays a row of its own.
            ingest_keys(keys);
            keys.clear();
            ingest_folder_key(key);
        } else {
            keys.push_back(std::move(key));
        }
    }
    ingest_keys(keys);
    if (missing > 0)
        statusBar()->showMessage(count_text(missing, "1 file named on the command line does not exist",
                                            "%1 files named on the command line do not exist"),
                                 NOTE_MS);
}

void MainWindow::report_discarded_drop(DroppedItems left_out)
{
    QStringList notes;
    if (left_out.not_local > 0)
        notes << count_text(left_out.not_local, "1 dropped item was not a local file",
                            "%1 dropped items were not local files");
    if (left_out.missing > 0)
        notes << count_text(left_out.missing, "1 dropped file does not exist", "%1 dropped files do not exist");
    if (!notes.isEmpty())
        statusBar()->showMessage(notes.join("; "), NOTE_MS);
}

void MainWindow::set_verdict_filter(int choice)
{
    if (choice < 0 || choice >= static_cast<int>(std::size(VERDICT_FILTER_NAMES)))
        return;
    if (cmb_verdict_filter->currentIndex() != choice)
        cmb_verdict_filter->setCurrentIndex(choice);
    shown_rows->set_verdict_filter(static_cast<VerdictFilter>(choice));
}

void MainWindow::set_family_filter(const QString& family)
{
    shown_rows->set_family_filter(family);
    lbl_family_filter->setText("Format: " + family);
    lbl_family_filter->setVisible(!family.isEmpty());
}

void MainWindow::set_evidence_filter(int choice)
{
    if (choice < 0 || choice > static_cast<int>(EVIDENCE_LEVELS))
        return;
    if (cmb_evidence_filter->currentIndex() != choice)
        cmb_evidence_filter->setCurrentIndex(choice);
    shown_rows->set_evidence_filter(choice == 0 ? std::nullopt
                                                : std::optional(static_cast<EvidenceLevel>(choice - 1)));
}

void MainWindow::set_evidence_level_filter(std::optional<EvidenceLevel> level)
{
    set_evidence_filter(level ? 1 + static_cast<int>(*level) : 0);
}

bool MainWindow::is_walked(const std::string& key) const
{
    const int row = file_rows->row_of(key);
    return row >= 0 && file_rows->row(row).walked;
}

QString MainWindow::selected_path() const
{
    const std::vector<std::string> keys = file_list->selected_keys();
    return keys.empty() ? QString() : path_text(keys.front());
}

void MainWindow::selection_changed()
{
    const std::vector<std::string> selected = file_list->selected_keys();
    if (selected.empty())
        return;
    const std::string key = selected.front();
    const QString path = path_text(key);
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
    tabs->render_preview_of(key, is_walked(key));
    show_scan_progress();
    lbl_current_path->set_full_text(visible_controls(path));
}

void MainWindow::remove_selected_files()
{
    const std::vector<std::string> selected = file_list->selected_keys();
    if (selected.empty())
        return;
    int next_row = file_list->currentRow();
    std::vector<int> rows;
    for (const std::string& key : selected) {
        // Its results go with its row.
        files_stamp.erase(key);
        cancelled_keys_.erase(key);
        if (const auto pending = engine_requests_.find(key); pending != engine_requests_.end()) {
            scans_->cancel(pending->second);
            forget_request(pending->second);
            engine_requests_.erase(pending);
        }
        rows.push_back(file_rows->row_of(key));
    }
    {
        // Rows go without each removal showing a neighbour on the way.
        const QSignalBlocker quiet(file_list->selectionModel());
        file_rows->remove(rows);
    }
    show_file_count();
    if (file_list->count() == 0) {
        shown_key_.clear();
        show_scan_progress();
        tabs->clear_views();
        lbl_current_path->set_full_text({});
        return;
    }
    file_list->setCurrentRow(std::clamp(next_row, 0, file_list->count() - 1), QItemSelectionModel::ClearAndSelect);
    selection_changed();
}

void MainWindow::rescan_selected_file()
{
    const QString path = selected_path();
    if (path.isEmpty())
        return;
    // Asked for by name: read whole, whatever the catalog holds.
    scan_file(path_key(path), CatalogRead::read_again);
    selection_changed();
}

void MainWindow::copy_selected_path()
{
    const QString path = selected_path();
    if (!path.isEmpty())
        QApplication::clipboard()->setText(path);
}

void MainWindow::open_containing_folder()
{
    const QString path = selected_path();
    if (path.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        statusBar()->showMessage("The containing folder could not be opened: no file manager is "
                                 "installed.",
                                 NOTE_MS);
}

QString MainWindow::export_report(const QString& target)
{
    std::vector<ReportEntry> entries;
    entries.reserve(static_cast<std::size_t>(file_rows->rowCount()));
    // Results are made true first, then gathered: a later scan must not move
    // an entry that an earlier one refers to. Every listed file goes in, in
    // the order listed, whatever the filters show.
    std::vector<std::string> keys;
    for (int i = 0; i < file_rows->rowCount(); ++i) {
        keys.push_back(file_rows->row(i).key);
        refresh_if_changed(keys.back());
    }
    if (!wait_for_scans(keys))
        return "the export was cancelled";
    // The event loop ran meanwhile: a row may have gone or been rescanned.
    for (const std::string& key : keys)
        if (!files_metadata.contains(key) || engine_requests_.contains(key))
            return "the list changed while the report waited for its scans";
    // Parsed for the report only; the entries refer to these.
    std::vector<std::pair<TagMap, TagMap>> parsed;
    parsed.reserve(keys.size());
    for (const std::string& key : keys)
    {
        const std::optional<FileStamp>& stamp = files_stamp.at(key);
        const auto& [metadata, integrity] = parsed.emplace_back(files_metadata.at(key), files_integrity.at(key));
        entries.push_back({key, metadata, integrity, stamp ? stamp->size : -1});
    }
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

bool MainWindow::wait_for_scans(const std::vector<std::string>& keys)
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
    const auto waiting_text = [](int left) {
        return count_text(left, "Waiting for 1 file to be scanned\u2026", "Waiting for %1 files to be scanned\u2026");
    };
    QProgressDialog progress(waiting_text(total), "Cancel", 0, total, this);
    progress.setWindowTitle("Exporting the report");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setValue(0);
    QEventLoop loop;
    const auto check = [&] {
        const int left = unfinished();
        progress.setValue(total - left);
        progress.setLabelText(waiting_text(left));
        if (left == 0)
            loop.quit();
    };
    const auto finished = connect(scans_, &ScanService::finished, &loop, check, Qt::QueuedConnection);
    connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(finished);
    return unfinished() == 0;
}

void MainWindow::show_file_count()
{
    const int total = file_rows->rowCount();
    QString text = total == 1 ? QString("1 file") : grouped(total) + " files";
    const auto& kinds = file_rows->kind_counts();
    const auto of = [&kinds](VerdictKind kind) { return kinds[static_cast<std::size_t>(kind)]; };
    const int healthy = of(VerdictKind::healthy) + of(VerdictKind::warning);
    const int damaged = of(VerdictKind::damaged) + of(VerdictKind::failed);
    const int not_checked = of(VerdictKind::not_checked);
    // The breakdown once a verdict is in; files still being read are left
    // out of it.
    if (healthy + damaged + not_checked > 0)
        text += QString::fromUtf8(" \u00B7 %1 healthy \u00B7 %2 damaged or failed \u00B7 %3 not checked")
                    .arg(grouped(healthy), grouped(damaged), grouped(not_checked));
    if (const int changed = file_rows->changed_count(); changed > 0)
        text += QString::fromUtf8(" \u00B7 %1 changed since verified").arg(grouped(changed));
    lbl_file_count->setText(text);
}

void MainWindow::remember_column_widths()
{
    QList<QVariant> widths;
    for (int column = 0; column < COLUMN_COUNT; ++column)
        widths << file_list->columnWidth(column);
    QSettings().setValue(COLUMN_WIDTHS_SETTING, widths);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    tabs->stop_media_playback();
    if (catalog_)
        catalog_->finish();
    event->accept();
}

}  // namespace tavrel
