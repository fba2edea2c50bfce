// The live preview tab: a stack of six pages, one shown at a time, and the
// panel's one media player behind the media page.

#include "inspector/custom_tab_widget.h"
#include "inspector/seek_slider.h"
#include "inspector/media_logging.h"
#include "model/preview_plan.h"

#include <QAudioOutput>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace tavrel {
namespace {

// Where Consolas is not installed, fall back to a fixed-width face so the hex
// columns stay aligned.
QFont text_view_font()
{
    QFont font("Consolas", 10);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

}  // namespace

void CustomTabWidget::build_preview_pages()
{
    quiet_media_logging();

    preview_container = new QWidget;
    auto* preview_layout = new QVBoxLayout(preview_container);
    preview_layout->setContentsMargins(10, 10, 10, 10);
    preview_stack = new QStackedWidget;
    preview_layout->addWidget(preview_stack);

    // Page 0: messages. Parts of them come from file names, so never markup.
    lbl_status_screen = new QLabel("Select a file to view its live content.");
    lbl_status_screen->setTextFormat(Qt::PlainText);
    lbl_status_screen->setAlignment(Qt::AlignCenter);
    lbl_status_screen->setStyleSheet(QString::fromStdString(normal_status_style()));
    preview_stack->addWidget(lbl_status_screen);

    // Page 1: the scaled image.
    lbl_image_viewer = new QLabel;
    lbl_image_viewer->setAlignment(Qt::AlignCenter);
    preview_stack->addWidget(lbl_image_viewer);

    // Page 2: the first rows of a table.
    table_viewer = new QTableWidget;
    preview_stack->addWidget(table_viewer);

    // Page 3: text of documents, archive listings and text files.
    txt_previewer = new QTextEdit;
    txt_previewer->setReadOnly(true);
    txt_previewer->setFont(text_view_font());
    preview_stack->addWidget(txt_previewer);

    // Page 4: the video surface above the player bar: position slider with the
    // elapsed and total time, then play/pause, stop and the volume.
    video_render_widget = new QWidget;
    auto* media_layout = new QVBoxLayout(video_render_widget);
    media_layout->setContentsMargins(0, 0, 0, 0);
    video_canvas = new QVideoWidget;
    media_layout->addWidget(video_canvas, 1);
    audio_output = new QAudioOutput(this);
    audio_output->setVolume(0.85f);
    media_player = new QMediaPlayer(this);
    media_player->setVideoOutput(video_canvas);
    media_player->setAudioOutput(audio_output);
    auto* position_row = new QHBoxLayout;
    sld_position = new SeekSlider(Qt::Horizontal);
    sld_position->setRange(0, 0);
    sld_position->setToolTip("Position");
    lbl_media_time = new QLabel(media_time_text(0, 0));
    lbl_media_time->setTextFormat(Qt::PlainText);
    position_row->addWidget(sld_position, 1);
    position_row->addWidget(lbl_media_time);
    media_layout->addLayout(position_row);
    auto* buttons = new QHBoxLayout;
    btn_play_pause = new QPushButton(QString::fromUtf8("\u23F8 Pause"));
    btn_stop = new QPushButton(QString::fromUtf8("\u23F9 Stop"));
    sld_volume = new QSlider(Qt::Horizontal);
    sld_volume->setRange(0, 100);
    sld_volume->setValue(85);
    sld_volume->setMaximumWidth(160);
    sld_volume->setToolTip("Volume");
    buttons->addWidget(btn_play_pause);
    buttons->addWidget(btn_stop);
    buttons->addStretch(1);
    buttons->addWidget(new QLabel(QString::fromUtf8("\U0001F50A")));
    buttons->addWidget(sld_volume);
    media_layout->addLayout(buttons);
    connect(btn_play_pause, &QPushButton::clicked, this, &CustomTabWidget::toggle_media_playback);
    connect(btn_stop, &QPushButton::clicked, this, &CustomTabWidget::stop_media_playback);
    connect_player_bar();
    preview_stack->addWidget(video_render_widget);

    // Page 5: the hex dump.
    hex_previewer = new QTextEdit;
    hex_previewer->setReadOnly(true);
    hex_previewer->setFont(text_view_font());
    hex_previewer->setStyleSheet("background-color:#020206;color:#7560E8;");
    preview_stack->addWidget(hex_previewer);

}

}  // namespace tavrel
