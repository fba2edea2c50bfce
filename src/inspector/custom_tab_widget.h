#pragma once

#include "core/tag_map.h"
#include "core/availability.h"

#include <QTabWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QVideoWidget;
class QWidget;

namespace tavrel {

// The inspector panel: metadata tree, live preview, integrity tree and raw
// JSON of the selected file, one tab each.
class CustomTabWidget : public QTabWidget {
    Q_OBJECT

public:
    // `flags` say which optional readers the preview may use.
    explicit CustomTabWidget(QWidget* parent = nullptr, Availability flags = {});

    void _on_tab_changed(int index);
    // Rebuilds the metadata tree and the raw JSON text from `tags`.
    void update_tags(const TagMap& tags);
    // Replaces the integrity tree with the status row and one row per detail.
    void update_integrity_report(const TagMap& report);
    // Shows the file on one page of the live preview, reading it anew.
    void render_universal_preview(const QString& path);
    // Pauses a playing medium, else tells the player to play.
    void toggle_media_playback();
    void stop_media_playback();
    void _handle_tree_double_click(QTreeWidgetItem* item, int column);

    // The pages, reachable for the main window's tests and the preview code.
    QTreeWidget* tree_widget = nullptr;
    QWidget* preview_container = nullptr;
    QStackedWidget* preview_stack = nullptr;
    QLabel* lbl_status_screen = nullptr;
    QLabel* lbl_image_viewer = nullptr;
    QTableWidget* table_viewer = nullptr;
    QTextEdit* txt_previewer = nullptr;
    QWidget* video_render_widget = nullptr;
    QVideoWidget* video_canvas = nullptr;
    QAudioOutput* audio_output = nullptr;
    QMediaPlayer* media_player = nullptr;
    QPushButton* btn_play_pause = nullptr;
    QPushButton* btn_stop = nullptr;
    QTextEdit* hex_previewer = nullptr;
    QTreeWidget* integrity_tree = nullptr;
    QTextEdit* raw_text_edit = nullptr;

private:
    // The six pages of the live preview and the player behind the media page.
    void build_preview_pages();
    // Hands a medium to the player; the failure text when a call fails at once.
    QString start_media(const QString& path);

    Availability flags_;
};

}  // namespace tavrel
