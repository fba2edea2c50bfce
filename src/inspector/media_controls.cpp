// Play/pause, stop, the pause on a tab change and the player bar. The button
// text follows the panel's own calls and the end of a medium, after which it
// offers to play the medium again from its beginning.

#include "inspector/custom_tab_widget.h"
#include "inspector/scan_service.h"

#include "model/preview_plan.h"

#include <QAudioOutput>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QUrl>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <climits>
#include <cstring>

namespace tavrel {
namespace {

QString play_text() { return QString::fromUtf8("\u25B6 Play"); }
QString pause_text() { return QString::fromUtf8("\u23F8 Pause"); }

QString clock_text(qint64 ms, bool with_hours)
{
    const qint64 seconds = ms / 1000;
    const QString minutes_seconds = QString("%1:%2")
                                        .arg(with_hours ? (seconds / 60) % 60 : seconds / 60,
                                             with_hours ? 2 : 1, 10, QChar('0'))
                                        .arg(seconds % 60, 2, 10, QChar('0'));
    return with_hours ? QString::number(seconds / 3600) + ':' + minutes_seconds : minutes_seconds;
}

}  // namespace

QString media_time_text(qint64 position_ms, qint64 duration_ms)
{
    position_ms = std::max<qint64>(position_ms, 0);
    duration_ms = std::max<qint64>(duration_ms, 0);
    const bool hours = std::max(position_ms, duration_ms) >= 3600 * 1000;
    return clock_text(position_ms, hours) + " / " + clock_text(duration_ms, hours);
}

void CustomTabWidget::connect_player_bar()
{
    connect(media_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        sld_position->setRange(0, static_cast<int>(std::min<qint64>(duration, INT_MAX)));
        lbl_media_time->setText(media_time_text(media_player->position(), duration));
    });
    connect(media_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user drags, the slider shows where the thumb is.
        if (!sld_position->isSliderDown())
            sld_position->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
        lbl_media_time->setText(media_time_text(position, media_player->duration()));
    });
    const auto seek = [this] { media_player->setPosition(sld_position->sliderPosition()); };
    connect(sld_position, &QSlider::sliderMoved, this, seek);
    connect(sld_position, &QSlider::sliderReleased, this, seek);
    // A click on the groove or a key press moves the slider without a drag.
    connect(sld_position, &QSlider::actionTriggered, this, [this, seek](int action) {
        if (action != QAbstractSlider::SliderMove)
            seek();
    });
    connect(sld_volume, &QSlider::valueChanged, this,
            [this](int percent) { audio_output->setVolume(static_cast<float>(percent) / 100.0f); });
    connect(video_canvas->videoSink(), &QVideoSink::videoFrameChanged, this,
            &CustomTabWidget::keep_first_picture);
    connect(media_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    btn_play_pause->setText(play_text());
            });
}

// QWidget's destructor deletes the pages and the player only after this
// object's own members are gone, and the video widget and the player still
// signal while they go; a slot of this panel entered then would read what is
// already destroyed.
CustomTabWidget::~CustomTabWidget()
{
    disconnect(video_canvas->videoSink(), nullptr, this, nullptr);
    disconnect(media_player, nullptr, this, nullptr);
}

void CustomTabWidget::toggle_media_playback()
{
    if (media_player->playbackState() == QMediaPlayer::PlayingState) {
        media_player->pause();
        btn_play_pause->setText(play_text());
    } else {
        // An ended medium starts again from its beginning.
        if (media_player->mediaStatus() == QMediaPlayer::EndOfMedia)
            media_player->setPosition(0);
        media_player->play();
        btn_play_pause->setText(pause_text());
    }
}

void CustomTabWidget::stop_media_playback()
{
    media_player->stop();
    btn_play_pause->setText(play_text());
    if (first_picture_.isValid())
        video_canvas->videoSink()->setVideoFrame(first_picture_);
}

void CustomTabWidget::keep_first_picture(const QVideoFrame& frame)
{
    if (!frame.isValid()) {
        // The backend empties the surface a moment after stopping.
        if (first_picture_.isValid() && media_player->playbackState() == QMediaPlayer::StoppedState)
            video_canvas->videoSink()->setVideoFrame(first_picture_);
        return;
    }
    if (first_picture_.isValid())
        return;
    // A copy in plain memory: holding the decoder's own buffer could starve
    // its pool.
    const QImage picture = frame.toImage().convertToFormat(QImage::Format_RGBA8888);
    if (picture.isNull())
        return;
    QVideoFrame copy(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_RGBA8888));
    if (!copy.map(QVideoFrame::WriteOnly))
        return;
    const qsizetype row_bytes = std::min<qsizetype>(picture.bytesPerLine(), copy.bytesPerLine(0));
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(copy.bits(0) + y * copy.bytesPerLine(0), picture.constScanLine(y),
                    static_cast<std::size_t>(row_bytes));
    copy.unmap();
    first_picture_ = copy;
}

void CustomTabWidget::clear_views()
{
    first_picture_ = QVideoFrame();
    stop_media_playback();
    if (preview_id_ != 0)
        scans_->cancel(preview_id_);
    preview_id_ = 0;
    status_shows_wait_ = false;
    media_player->setSource(QUrl());
    video_canvas->videoSink()->setVideoFrame(QVideoFrame());
    update_tags({});
    update_integrity_report({});
    lbl_status_screen->setText("Select a file to view its live content.");
    lbl_status_screen->setStyleSheet(QString::fromStdString(normal_status_style()));
    preview_stack->setCurrentIndex(0);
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
    // The last medium's picture has no place on this one's surface.
    first_picture_ = QVideoFrame();
    video_canvas->videoSink()->setVideoFrame(QVideoFrame());
    QString failure;
    const auto watch = connect(media_player, &QMediaPlayer::errorOccurred, this,
                               [&failure](QMediaPlayer::Error, const QString& text) {
                                   if (failure.isEmpty())
                                       failure = text.isEmpty() ? "Playback failed." : text;
                               });
    // The bar starts from nothing: a range and position left from the last
    // medium would put the handle anywhere on this one.
    sld_position->setRange(0, 0);
    sld_position->setValue(0);
    lbl_media_time->setText(media_time_text(0, 0));
    media_player->setSource(QUrl::fromLocalFile(path));
    if (failure.isEmpty()) {
        preview_stack->setCurrentIndex(4);
        // Loaded, not started: a file looked at does not begin to play by
        // itself; Play does that.
        media_player->setPosition(0);
    }
    disconnect(watch);
    btn_play_pause->setText(play_text());
    return failure;
}

}  // namespace tavrel
