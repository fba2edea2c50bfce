#pragma once

#include "core/tag_map.h"
#include "core/availability.h"

#include <QTabWidget>
#include <QVideoFrame>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QAudioOutput;
class QLabel;
class QLineEdit;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class QVideoWidget;
class QWidget;

namespace tavrel {

class ScanService;
struct ScanResult;

// What a tab says while its part of the file is still being read.
inline constexpr const char* METADATA_WAITING_TEXT = "Reading metadata\u2026";
inline constexpr const char* PREVIEW_WAITING_TEXT = "Preparing the preview\u2026";
// What every tab says of a file whose scan the user stopped: no result, and
// the way to get one.
inline constexpr const char* SCAN_CANCELLED_TEXT = "Scan cancelled \u2014 press F5 to scan the file again.";

// "m:ss / m:ss" (hours in front once a medium lasts that long).
QString media_time_text(qint64 position_ms, qint64 duration_ms);

// The inspector panel: metadata tree, live preview, integrity tree and raw
// JSON of the selected file, one tab each.
class CustomTabWidget : public QTabWidget {
    Q_OBJECT

public:
    // `flags` say which optional readers the preview may use. The preview is
    // planned by the window's scan service, `scans`; without one the panel
    // starts its own.
    explicit CustomTabWidget(QWidget* parent = nullptr, Availability flags = {},
                             ScanService* scans = nullptr);
    ~CustomTabWidget() override;

    void _on_tab_changed(int index);
    // Rebuilds the metadata tree and the raw JSON text from `tags`.
    void update_tags(const TagMap& tags);
    // Replaces the integrity tree with the status row and one row per detail.
    void update_integrity_report(const TagMap& report);
    // The metadata tree and raw JSON while the file's metadata is read.
    void show_metadata_waiting();
    // The integrity tree while the scan runs: one row saying how far it got.
    void show_integrity_waiting(const QString& progress_text);
    // Asks the scan service to plan the file's preview anew and says so on
    // the status page until the plan comes; a preview still on its way for
    // another file is abandoned. `preview_shown` follows the plan's page.
    // `walked`: the path was found in a folder, so a link is not read through.
    void render_universal_preview(const QString& path, bool walked = false);
    // The same for a path in the file system's bytes.
    void render_preview_of(const std::string& key, bool walked = false);
    // Abandons the preview on its way and shows the failure's status page.
    void cancel_preview(const std::string& failure);
    // Every tab says that the scan was stopped (`SCAN_CANCELLED_TEXT`); the
    // preview on its way is abandoned.
    void show_scan_cancelled();
    bool preview_pending() const { return preview_id_ != 0; }
    // Pauses a playing medium, else tells the player to play.
    void toggle_media_playback();
    void stop_media_playback();
    // Back to the panel's first look, for when no file is left to show: the
    // player stopped and let go of its medium, every view empty.
    void clear_views();
    void _handle_tree_double_click(QTreeWidgetItem* item, int column);
    // Shows only the metadata rows whose name or value holds `text` (any
    // letter case), with their groups; the empty text shows every row.
    void filter_metadata(const QString& text);
    // The selected metadata row's value, or "Name: value", to the clipboard.
    void copy_metadata_value();
    void copy_metadata_row();
    // The metadata tree's context menu, in its order.
    QList<QAction*> metadata_menu_actions() const;

    // How a location link reaches the browser; false when nothing could
    // take it. Replaceable so that a machine's own browser stays out of tests.
    std::function<bool(const QUrl&)> open_url;

    // The pages, reachable for the main window's tests and the preview code.
    QTreeWidget* tree_widget = nullptr;
    QLineEdit* txt_tree_filter = nullptr;  // beside the tabs while the metadata tab shows
    QAction* act_copy_value = nullptr;
    QAction* act_copy_row = nullptr;
    QAction* act_expand_all = nullptr;
    QAction* act_collapse_all = nullptr;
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
    QSlider* sld_position = nullptr;   // milliseconds; dragging it seeks
    QLabel* lbl_media_time = nullptr;  // "elapsed / total"
    QSlider* sld_volume = nullptr;     // percent of the audio output's linear volume
    QTextEdit* hex_previewer = nullptr;
    QTreeWidget* integrity_tree = nullptr;
    QTextEdit* raw_text_edit = nullptr;

signals:
    // A location link that no browser could open.
    void link_not_opened(const QString& url);
    // The preview of the file last asked for is on its page.
    void preview_shown(const QString& path);

private:
    // The six pages of the live preview and the player behind the media page.
    void build_preview_pages();
    // The metadata tree's filter box, copy actions and menu.
    void build_tree_tools();
    // Hands a medium to the player; the failure text when a call fails at once.
    QString start_media(const QString& path);
    // Position, duration, volume and end of medium between player and bar.
    void connect_player_bar();
    // A stopped player leaves its surface black; the medium's first picture,
    // kept as a copy of its own, is shown there instead.
    void keep_first_picture(const QVideoFrame& frame);
    void request_preview(unsigned from_bits);
    void preview_answered(const ScanResult& result);
    void show_preview_result(const ScanResult& result);

    ScanService* scans_ = nullptr;
    std::uint64_t preview_id_ = 0;
    QString preview_path_;
    std::string preview_key_;
    bool preview_walked_ = false;
    // The status label's text and look before it said that the preview is
    // on its way; they come back before the plan is shown, so that a plan
    // that keeps the label's look keeps the one it had.
    QString status_text_before_wait_;
    QString status_style_before_wait_;
    bool status_shows_wait_ = false;

    QVideoFrame first_picture_;

    Availability flags_;
};

}  // namespace tavrel
