#include "app/custom_list_widget.h"

#include "app/main_window.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>

namespace tavrel {
namespace {

// A list lays its rows out as wide as their text, so a long name would run
// past the edge instead of being elided. Asked for no more than the visible
// width, each row is cut to fit, in the middle.
class FitWidthDelegate : public QStyledItemDelegate {
public:
    explicit FitWidthDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        hint.setWidth(std::min(hint.width(), list_->viewport()->width()));
        return hint;
    }

private:
    QListWidget* list_;
};

}  // namespace

CustomListWidget::CustomListWidget(QWidget* parent) : QListWidget(parent)
{
    setAcceptDrops(true);
    // Long names keep their start and their extension in a narrow list.
    setTextElideMode(Qt::ElideMiddle);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Every row is one line of the same font: measured once, not once per
    // row, so listing thousands of files at once does not hold the window
    // while each name's glyphs are looked up.
    setUniformItemSizes(true);
    setItemDelegate(new FitWidthDelegate(this));
}

void CustomListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CustomListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CustomListWidget::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    QStringList paths;
    int discarded = 0;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A web link gives the empty path, which exists nowhere. A dangling
        // symbolic link does not exist either: there is nothing to read.
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo::exists(path))
            paths.append(path);
        else
            ++discarded;
    }
    // Called even when nothing was kept: an empty batch still makes row 0
    // current when the list has rows and none is current.
    if (auto* main_window = qobject_cast<CustomMainWindow*>(window())) {
        main_window->ingest_files(paths);
        main_window->report_discarded_drop(discarded);
    }
}

}  // namespace tavrel
