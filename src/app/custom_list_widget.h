#pragma once

#include <QListWidget>

namespace tavrel {

// The file list: accepts drops of URLs and hands the local paths that exist
// to the main window that holds it.
class CustomListWidget : public QListWidget {
    Q_OBJECT

public:
    explicit CustomListWidget(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace tavrel
