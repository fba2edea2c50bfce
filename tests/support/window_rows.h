#pragma once

// What the main window shows, read back the way a user sees it: the list's
// rows and the metadata tree's values.

#include "app/file_table.h"
#include "app/main_window.h"
#include "inspector/custom_tab_widget.h"

#include <QListWidgetItem>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace window_rows {

// The list's row texts ("{icon} {name}"), top to bottom.
inline QStringList row_texts(const tavrel::MainWindow& window)
{
    QStringList texts;
    for (int i = 0; i < window.file_list->count(); ++i)
        texts << window.file_list->row_text(i);
    return texts;
}

// The full paths the rows carry, top to bottom.
inline QStringList row_paths(const tavrel::MainWindow& window)
{
    QStringList paths;
    for (int i = 0; i < window.file_list->count(); ++i)
        paths << window.file_list->row_path(i);
    return paths;
}

// The value of a metadata row as the tree shows it, or a null text.
inline QString shown_tag(const tavrel::MainWindow& window, const QString& group, const QString& name)
{
    QTreeWidget* tree = window.tabs->tree_widget;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* row = tree->topLevelItem(g);
        if (row->text(0) != group)
            continue;
        for (int c = 0; c < row->childCount(); ++c)
            if (row->child(c)->text(0) == name)
                return row->child(c)->text(1);
    }
    return {};
}

}  // namespace window_rows
