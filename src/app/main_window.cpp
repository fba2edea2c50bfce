#include "app/main_window.h"

#include "app/custom_list_widget.h"
#include "app/file_icons.h"
#include "core/path_text.h"
#include "engine/engine.h"
#include "inspector/custom_tab_widget.h"
#include "integrity/integrity.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <string_view>

namespace tavrel {
namespace {

// The engines and the cache keys take the path in the file system's bytes.
std::string path_key(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString window_icon_path()
{
    const QString beside_program = QDir(QCoreApplication::applicationDirPath()).filePath("icon.ico");
    return QFileInfo::exists(beside_program) ? beside_program : QStringLiteral("icon.ico");
}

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
    setCentralWidget(central);

    connect(add_btn, &QPushButton::clicked, this, &CustomMainWindow::open_file_dialog);
    connect(file_list, &QListWidget::itemSelectionChanged, this,
            &CustomMainWindow::selection_changed);
}

void CustomMainWindow::open_file_dialog()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, "Select Files for Inspection", QString(), "All Files (*.*)");
    if (!paths.isEmpty())
        ingest_files(paths);
}

void CustomMainWindow::ingest_files(const QStringList& paths)
{
    for (const QString& path : paths) {
        const std::string key = path_key(path);
        if (files_metadata.contains(key))
            continue;
        const std::string_view icon = file_icon(extension_key(key));
        files_metadata.emplace(key, run_ultra_engine(key, flags_));
        files_integrity.emplace(key, run_integrity_engine(key, flags_));
        auto* row = new QListWidgetItem(
            QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size())) + ' ' +
            path.mid(path.lastIndexOf('/') + 1));
        row->setData(Qt::UserRole, path);
        file_list->addItem(row);
    }
    // The first batch shows its first file at once; later batches leave the
    // user's current row alone.
    if (file_list->count() > 0 && file_list->currentRow() < 0)
        file_list->setCurrentRow(0);
}

void CustomMainWindow::selection_changed()
{
    const QList<QListWidgetItem*> selected = file_list->selectedItems();
    if (selected.isEmpty())
        return;
    const QString path = selected.first()->data(Qt::UserRole).toString();
    const std::string key = path_key(path);
    const TagMap none;
    const auto entry = [&](const std::map<std::string, TagMap>& cache) -> const TagMap& {
        const auto it = cache.find(key);
        return it == cache.end() ? none : it->second;
    };
    tabs->stop_media_playback();
    tabs->update_tags(entry(files_metadata));
    tabs->update_integrity_report(entry(files_integrity));
    tabs->render_universal_preview(path);
}

void CustomMainWindow::closeEvent(QCloseEvent* event)
{
    tabs->stop_media_playback();
    event->accept();
}

}  // namespace tavrel
