#include "app/file_table.h"

#include "app/file_table_model.h"
#include "app/main_window.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>

namespace tavrel {
namespace {

// A file URL's path in the file system's bytes: percent-decoded from the
// URL's encoded form, so a name that is not UTF-8 keeps its bytes.
std::string local_key(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

}  // namespace

FileTable::FileTable(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setAcceptDrops(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(true);
    setWordWrap(false);
    // Long names keep their start and their extension in a narrow list.
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setSectionsMovable(false);
    header()->setHighlightSections(false);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(48);
    header()->setSortIndicatorShown(true);
    // Until the user sorts, rows stay in the order they were listed.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void FileTable::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    if (auto* filter = qobject_cast<QSortFilterProxyModel*>(model))
        filter->sort(-1);
    // The name and the verdict first, within the list's default width; the
    // rest is a scroll away or a drag of the splitter.
    setColumnWidth(NAME_COLUMN, 200);
    setColumnWidth(VERDICT_COLUMN, 130);
    setColumnWidth(FAMILY_COLUMN, 110);
    setColumnWidth(SIZE_COLUMN, 80);
    setColumnWidth(MODIFIED_COLUMN, 120);
    setColumnWidth(VERIFIED_COLUMN, 120);
}

int FileTable::count() const { return model() ? model()->rowCount() : 0; }

int FileTable::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void FileTable::setCurrentRow(int row, QItemSelectionModel::SelectionFlags how)
{
    if (!model() || !selectionModel())
        return;
    if (row < 0 || row >= count()) {
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::Clear);
        return;
    }
    selectionModel()->setCurrentIndex(model()->index(row, NAME_COLUMN), how | QItemSelectionModel::Rows);
}

QString FileTable::row_path(int row) const { return model()->index(row, NAME_COLUMN).data(PATH_ROLE).toString(); }

std::string FileTable::row_key(int row) const
{
    return model()->index(row, NAME_COLUMN).data(KEY_ROLE).toByteArray().toStdString();
}

QString FileTable::row_text(int row) const { return model()->index(row, NAME_COLUMN).data().toString(); }

QString FileTable::row_tooltip(int row) const
{
    return model()->index(row, NAME_COLUMN).data(Qt::ToolTipRole).toString();
}

std::vector<std::string> FileTable::selected_keys() const
{
    std::vector<std::string> keys;
    if (!selectionModel())
        return keys;
    QModelIndexList rows = selectionModel()->selectedRows(NAME_COLUMN);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows)
        keys.push_back(row.data(KEY_ROLE).toByteArray().toStdString());
    return keys;
}

void FileTable::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileTable::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileTable::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    std::vector<std::string> keys;
    DroppedItems left_out;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A web link is not a file of this machine; a local name of
        // nothing (a dangling symbolic link too) has nothing to read.
        if (!url.isLocalFile() || url.path().isEmpty()) {
            ++left_out.not_local;
            continue;
        }
        std::string key = local_key(url);
        struct stat status {};
        if (::stat(key.c_str(), &status) == 0)
            keys.push_back(std::move(key));
        else
            ++left_out.missing;
    }
    // Called even when nothing was kept: an empty batch still makes row 0
    // current when the list has rows and none is current.
    if (auto* main_window = qobject_cast<MainWindow*>(window())) {
        main_window->ingest_keys(keys);
        main_window->report_discarded_drop(left_out);
    }
}

}  // namespace tavrel
