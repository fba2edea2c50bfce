#pragma once

#include <QTreeView>

#include <string>
#include <vector>

namespace tavrel {

class FileFilterModel;

// The file list: one row per listed file with its verdict, format, size and
// modification time, sortable by any column. Accepts drops of URLs and hands
// the local paths to the main window that holds it. Rows are counted as the
// user sees them: through the filters and in the order chosen. A tree view
// without branches: its rows of one height cost nothing per row, which a
// table's row header does for a hundred thousand files.
class FileTable : public QTreeView {
    Q_OBJECT

public:
    explicit FileTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    int count() const;
    // The visible row that is current, or -1.
    int currentRow() const;
    void setCurrentRow(int row, QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect);
    // A visible row's path as text, its path's bytes, what its name cell
    // reads ("{icon} {name}") and its tooltip.
    QString row_path(int row) const;
    std::string row_key(int row) const;
    QString row_text(int row) const;
    QString row_tooltip(int row) const;
    // The selected rows' paths' bytes, top to bottom.
    std::vector<std::string> selected_keys() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace tavrel
