#pragma once

#include "core/tag_map.h"

#include <QTabWidget>

class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tavrel {

// The inspector panel: metadata tree, live preview, integrity tree and raw
// JSON of the selected file, one tab each.
class CustomTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit CustomTabWidget(QWidget* parent = nullptr);

    void _on_tab_changed(int index);
    // Rebuilds the metadata tree and the raw JSON text from `tags`.
    void update_tags(const TagMap& tags);
    // Replaces the integrity tree with the status row and one row per detail.
    void update_integrity_report(const TagMap& report);
    void render_universal_preview(const QString& path);
    void stop_media_playback();
    void _handle_tree_double_click(QTreeWidgetItem* item, int column);

    // The pages, reachable for the main window's tests and the preview code.
    QTreeWidget* tree_widget = nullptr;
    QWidget* preview_container = nullptr;
    QStackedWidget* preview_stack = nullptr;
    QTreeWidget* integrity_tree = nullptr;
    QTextEdit* raw_text_edit = nullptr;
};

}  // namespace tavrel
