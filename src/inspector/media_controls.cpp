// Play/pause, stop and the pause on a tab change. The button text is the only
// playback state the panel keeps; it does not follow the player by itself.

#include "inspector/custom_tab_widget.h"

#include <QMediaPlayer>
#include <QStackedWidget>
#include <QUrl>
#include <QPushButton>

namespace tavrel {
namespace {

QString play_text() { return QString::fromUtf8("\u25B6 Play"); }
QString pause_text() { return QString::fromUtf8("\u23F8 Pause"); }

}  // namespace

void CustomTabWidget::toggle_media_playback()
{
    if (media_player->playbackState() == QMediaPlayer::PlayingState) {
        media_player->pause();
        btn_play_pause->setText(play_text());
    } else {
        media_player->play();
        btn_play_pause->setText(pause_text());
    }
}

void CustomTabWidget::stop_media_playback()
{
    media_player->stop();
    btn_play_pause->setText(play_text());
}

void CustomTabWidget::_on_tab_changed(int /*index*/)
{
    if (media_player->playbackState() == QMediaPlayer::PlayingState) {
        media_player->pause();
        btn_play_pause->setText(play_text());
    }
}

QString CustomTabWidget::start_media(const QString& path)
{
    if (!media_player->isAvailable())
        return "No media playback backend is available.";
    // Errors the player reports while these calls run are failures at once;
    // later ones arrive through its notifications and are left to it.
    QString failure;
    const auto watch = connect(media_player, &QMediaPlayer::errorOccurred, this,
                               [&failure](QMediaPlayer::Error, const QString& text) {
                                   if (failure.isEmpty())
                                       failure = text.isEmpty() ? "Playback failed." : text;
                               });
    media_player->setSource(QUrl::fromLocalFile(path));
    if (failure.isEmpty()) {
        preview_stack->setCurrentIndex(4);
        media_player->play();
    }
    disconnect(watch);
    if (failure.isEmpty())
        btn_play_pause->setText(pause_text());
    return failure;
}

}  // namespace tavrel
