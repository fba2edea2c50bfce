#include "core/palette.h"
#include "inspector/custom_tab_widget.h"
#include "support/console_capture.h"
#include "support/pdf_fixture.h"
#include "support/scan_waiting.h"
#include "support/temp_dir.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QTest>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

// Readable failure messages for QString comparisons.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using tavrel::CustomTabWidget;
using scan_waiting::show_preview;

const QString PLAY = QString::fromUtf8("\u25B6 Play");
const QString PAUSE = QString::fromUtf8("\u23F8 Pause");
const QString NORMAL_STYLE = "color:#9E96D0;font-style:italic;font-size:14px;";
const QString BLOCK_STYLE = "color:#FF5555;font-weight:bold;font-size:14px;";

QString q(const std::string& text) { return QString::fromStdString(text); }

bool wait_for(const std::function<bool()>& done, int milliseconds = 10000)
{
    return scan_waiting::run_until(done, milliseconds);
}

void put_le(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A mono 16-bit PCM WAV file with a 440 Hz tone.
std::string wav_bytes(int seconds)
{
    const std::uint32_t rate = 8000;
    const std::uint32_t data_size = rate * 2 * static_cast<std::uint32_t>(seconds);
    std::string out = "RIFF";
    put_le(out, 36 + data_size, 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2);  // PCM
    put_le(out, 1, 2);  // mono
    put_le(out, rate, 4);
    put_le(out, rate * 2, 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    out += "data";
    put_le(out, data_size, 4);
    for (std::uint32_t i = 0; i < data_size / 2; ++i) {
        const auto sample = static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate));
        put_le(out, static_cast<std::uint16_t>(sample), 2);
    }
    return out;
}

TEST(PreviewPages, SixPagesAndTheirSettings)
{
    CustomTabWidget tabs;
    QStackedWidget* stack = tabs.preview_stack;
    ASSERT_EQ(stack->count(), 6);
    EXPECT_EQ(stack->widget(0), tabs.lbl_status_screen);
    EXPECT_EQ(stack->widget(1), tabs.lbl_image_viewer);
    EXPECT_EQ(stack->widget(2), tabs.table_viewer);
    EXPECT_EQ(stack->widget(3), tabs.txt_previewer);
    EXPECT_EQ(stack->widget(4), tabs.video_render_widget);
    EXPECT_EQ(stack->widget(5), tabs.hex_previewer);
    EXPECT_EQ(stack->currentIndex(), 0);

    EXPECT_EQ(tabs.lbl_status_screen->text(), "Select a file to view its live content.");
    EXPECT_EQ(tabs.lbl_status_screen->alignment(), Qt::AlignCenter);
    EXPECT_EQ(tabs.lbl_status_screen->styleSheet(), NORMAL_STYLE);
    EXPECT_EQ(tabs.lbl_status_screen->textFormat(), Qt::PlainText);
    EXPECT_EQ(tabs.lbl_image_viewer->alignment(), Qt::AlignCenter);
    EXPECT_EQ(tabs.table_viewer->rowCount(), 0);
    EXPECT_EQ(tabs.table_viewer->columnCount(), 0);
    for (QTextEdit* view : {tabs.txt_previewer, tabs.hex_previewer}) {
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_EQ(view->font().family(), "Consolas");
        EXPECT_EQ(view->font().pointSize(), 10);
    }
    EXPECT_EQ(tabs.hex_previewer->styleSheet(), "background-color:#020206;color:#7560E8;");

    // The media page: the surface, the position row (slider, elapsed /
    // total), then the two buttons and the volume at the row's end.
    QLayout* media = tabs.video_render_widget->layout();
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_EQ(media->count(), 3);
    EXPECT_EQ(media->itemAt(0)->widget(), tabs.video_canvas);
    QLayout* position_row = media->itemAt(1)->layout();
    ASSERT_NE(position_row, nullptr);
    ASSERT_EQ(position_row->count(), 2);
    EXPECT_EQ(position_row->itemAt(0)->widget(), tabs.sld_position);
    EXPECT_EQ(position_row->itemAt(1)->widget(), tabs.lbl_media_time);
    EXPECT_EQ(tabs.lbl_media_time->text(), "0:00 / 0:00");
    QLayout* row = media->itemAt(2)->layout();
    ASSERT_NE(row, nullptr);
    ASSERT_GE(row->count(), 3);
    EXPECT_EQ(row->itemAt(0)->widget(), tabs.btn_play_pause);
    EXPECT_EQ(row->itemAt(1)->widget(), tabs.btn_stop);
    EXPECT_EQ(row->itemAt(row->count() - 1)->widget(), tabs.sld_volume);
    EXPECT_EQ(tabs.sld_volume->value(), 85);
    EXPECT_EQ(tabs.btn_play_pause->text(), PAUSE);
    EXPECT_EQ(tabs.btn_stop->text(), QString::fromUtf8("\u23F9 Stop"));

    EXPECT_FLOAT_EQ(tabs.audio_output->volume(), 0.85f);
    EXPECT_EQ(tabs.media_player->audioOutput(), tabs.audio_output);
    EXPECT_EQ(tabs.media_player->videoOutput(), tabs.video_canvas);
    EXPECT_EQ(tabs.media_player->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(tabs.media_player->source().isEmpty());
}

TEST(PreviewPages, EachPlanLandsOnItsPage)
{
    TempDir dir;
    CustomTabWidget tabs;
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::white);
    ASSERT_TRUE(icon.save(q(dir.path("icon.png"))));

    show_preview(tabs, q(dir.path("icon.png")));
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 1);
    EXPECT_EQ(tabs.lbl_image_viewer->pixmap().size(), QSize(520, 520));

    // Markup in a file is shown as its source.
    show_preview(tabs, q(dir.write("page.html", "<b>bold</b>\n&amp;")));
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 3);
    EXPECT_EQ(tabs.txt_previewer->toPlainText(), "<b>bold</b>\n&amp;");

    show_preview(tabs, q(dir.write("blob.dat", "<i>abc</i>")));
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 5);
    EXPECT_TRUE(tabs.hex_previewer->toPlainText().endsWith("|<i>abc</i>|"));
    // The image label keeps its last image while another page shows.
    EXPECT_EQ(tabs.lbl_image_viewer->pixmap().size(), QSize(520, 520));

    show_preview(tabs, q(dir.path("gone.txt")));
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 0);
    EXPECT_EQ(tabs.lbl_status_screen->text(), "Target file is missing or unreachable.");
    EXPECT_EQ(tabs.lbl_status_screen->styleSheet(), NORMAL_STYLE);
}

TEST(PreviewPages, TableIsFilledAndEmptiedOnlyByTheTableStep)
{
    TempDir dir;
    CustomTabWidget tabs;
    show_preview(tabs, q(dir.write("data.csv", "name,size\n<b>x</b>\n\nc,3,extra\n")));
    QTableWidget* table = tabs.table_viewer;
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 2);
    ASSERT_EQ(table->rowCount(), 4);
    ASSERT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), "name");
    EXPECT_EQ(table->item(1, 0)->text(), "<b>x</b>");
    EXPECT_EQ(table->item(1, 1), nullptr);  // a short row leaves its other columns empty
    EXPECT_EQ(table->item(2, 0), nullptr);
    EXPECT_EQ(table->item(3, 2)->text(), "extra");
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    // The first record is an ordinary row under the numbered headers.
    EXPECT_EQ(table->model()->headerData(0, Qt::Vertical).toString(), "1");
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "1");

    // Another routing leaves the hidden table as it is...
    show_preview(tabs, q(dir.write("notes.txt", "x")));
    EXPECT_EQ(table->rowCount(), 4);
    // ...the table step empties it even when it then falls through.
    show_preview(tabs, q(dir.write("empty.csv", "")));
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 5);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->columnCount(), 0);
}

TEST(PreviewPages, BlockStyleStaysForAMissingFileOnly)
{
    TempDir dir;
    CustomTabWidget tabs;
    show_preview(tabs, q(dir.write("<b>setup<b>.exe", "MZ")));
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 0);
    EXPECT_EQ(tabs.lbl_status_screen->styleSheet(), BLOCK_STYLE);
    EXPECT_EQ(tabs.lbl_status_screen->text(),
              QString::fromUtf8("\u26A0\uFE0F SECURITY BLOCK\n\n<b>setup<b>.exe\n"
                                "Executable / system binaries are restricted from live preview."));

    show_preview(tabs, q(dir.path("gone.txt")));
    EXPECT_EQ(tabs.lbl_status_screen->text(), "Target file is missing or unreachable.");
    EXPECT_EQ(tabs.lbl_status_screen->styleSheet(), BLOCK_STYLE);

    // Any routing past the block test restores the normal look, whatever
    // page it ends on.
    for (const char* name : {"notes.txt", "song.mp3"}) {
        show_preview(tabs, q(dir.write("again.exe", "MZ")));
        EXPECT_EQ(tabs.lbl_status_screen->styleSheet(), BLOCK_STYLE);
        show_preview(tabs, q(dir.write(name, "hi")));
        EXPECT_NE(tabs.preview_stack->currentIndex(), 0) << name;
        EXPECT_EQ(tabs.lbl_status_screen->styleSheet(), NORMAL_STYLE) << name;
        show_preview(tabs, q(dir.path("gone.txt")));
        EXPECT_EQ(tabs.lbl_status_screen->styleSheet(), NORMAL_STYLE) << name;
    }
}

TEST(PreviewPages, FolderShowsTheHexStepFailure)
{
    TempDir dir;
    CustomTabWidget tabs;
    show_preview(tabs, q(dir.root()));
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 0);
    EXPECT_TRUE(tabs.lbl_status_screen->text().startsWith("No preview available: "));
}

TEST(PreviewPages, MediumThePlayerMustNotOpenPrintsTheMediaErrorAndGoesOn)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.path("stream.ts").c_str(), 0600), 0);
    CustomTabWidget tabs;
    const std::string out = stdout_output_of([&] {
        show_preview(tabs, q(dir.path("stream.ts")));
    });
    EXPECT_EQ(out, "[Media error] Not a regular file: a FIFO; its content is not read.\n");
    EXPECT_TRUE(tabs.media_player->source().isEmpty());
    // "ts" is a text key too, but the text step refuses the FIFO as well.
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 0);
    EXPECT_EQ(tabs.lbl_status_screen->text(),
              "No preview available: Not a regular file: a FIFO; its content is not read.");
    EXPECT_EQ(tabs.btn_play_pause->text(), PLAY);
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        wav = q(dir.write("tone.wav", wav_bytes(4)));
        show_preview(tabs, wav);
        // Shown, a medium waits for Play, as the user would press it.
        tabs.btn_play_pause->click();
    }

    bool playing() const { return tabs.media_player->playbackState() == QMediaPlayer::PlayingState; }
    // Playing for real: the medium is loaded and its position moves.
    bool advancing()
    {
        const qint64 start = tabs.media_player->position();
        return wait_for([&] { return tabs.media_player->position() > start + 100; });
    }

    TempDir dir;
    CustomTabWidget tabs;
    QString wav;
};

TEST(MediaRoute, AMediumIsLoadedButDoesNotPlayUntilAsked)
{
    TempDir dir;
    CustomTabWidget tabs;
    // A medium played to its end first, so the next one must not inherit
    // its handle position or its playing.
    show_preview(tabs, TAVREL_TEST_DATA "/preview/tone.mp3");
    tabs.btn_play_pause->click();
    ASSERT_TRUE(wait_for([&] { return tabs.media_player->mediaStatus() == QMediaPlayer::EndOfMedia; }));
    show_preview(tabs, q(dir.write("tone.wav", wav_bytes(2))));
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 4);
    EXPECT_EQ(tabs.btn_play_pause->text(), PLAY);
    ASSERT_TRUE(wait_for([&] { return tabs.media_player->duration() >= 1900; }));
    QTest::qWait(300);
    EXPECT_EQ(tabs.media_player->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(tabs.media_player->position(), 0);
    EXPECT_EQ(tabs.sld_position->value(), 0);
    EXPECT_EQ(tabs.lbl_media_time->text(), "0:00 / 0:02");
    tabs.btn_play_pause->click();
    EXPECT_TRUE(wait_for([&] { return tabs.media_player->playbackState() == QMediaPlayer::PlayingState; }));
    EXPECT_LT(tabs.media_player->position(), 500);
}

TEST_F(Playback, MediaRouteShowsThePageAndPlays)
{
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 4);
    EXPECT_EQ(tabs.btn_play_pause->text(), PAUSE);
    EXPECT_TRUE(tabs.media_player->source().isLocalFile());
    EXPECT_EQ(tabs.media_player->source().toLocalFile(), wav);
    ASSERT_TRUE(wait_for([&] { return playing(); }));
    EXPECT_TRUE(advancing());
    EXPECT_TRUE(wait_for([&] { return tabs.media_player->duration() >= 3900; }))
        << tabs.media_player->duration();
}

TEST_F(Playback, PlayPauseTwicePausesAndResumes)
{
    ASSERT_TRUE(wait_for([&] { return playing() && tabs.media_player->position() > 0; }));
    tabs.btn_play_pause->click();
    EXPECT_EQ(tabs.media_player->playbackState(), QMediaPlayer::PausedState);
    EXPECT_EQ(tabs.btn_play_pause->text(), PLAY);
    const qint64 paused_at = tabs.media_player->position();
    tabs.btn_play_pause->click();
    EXPECT_EQ(tabs.btn_play_pause->text(), PAUSE);
    ASSERT_TRUE(wait_for([&] { return playing(); }));
    EXPECT_GE(tabs.media_player->position(), paused_at);
    EXPECT_TRUE(advancing());
}

TEST_F(Playback, StopThenPlayStartsFromTheBeginning)
{
    ASSERT_TRUE(wait_for([&] { return playing() && tabs.media_player->position() > 300; }));
    tabs.btn_stop->click();
    EXPECT_EQ(tabs.media_player->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(tabs.btn_play_pause->text(), PLAY);
    EXPECT_EQ(tabs.media_player->source().toLocalFile(), wav);  // stopping keeps the source
    tabs.btn_play_pause->click();
    EXPECT_EQ(tabs.btn_play_pause->text(), PAUSE);
    ASSERT_TRUE(wait_for([&] { return playing(); }));
    EXPECT_LT(tabs.media_player->position(), 300);
}

TEST_F(Playback, TabChangePausesOnlyAPlayingMedium)
{
    ASSERT_TRUE(wait_for([&] { return playing(); }));
    tabs.setCurrentIndex(1);  // the preview tab itself counts too
    EXPECT_EQ(tabs.media_player->playbackState(), QMediaPlayer::PausedState);
    EXPECT_EQ(tabs.btn_play_pause->text(), PLAY);
    tabs.btn_stop->click();
    tabs.btn_play_pause->setText(PAUSE);  // no other path sets it; shows the slot leaves it alone
    tabs.setCurrentIndex(2);
    EXPECT_EQ(tabs.media_player->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(tabs.btn_play_pause->text(), PAUSE);
}

TEST_F(Playback, PositionSliderFollowsAndSeeksVolumeSliderSetsTheOutput)
{
    ASSERT_TRUE(wait_for([&] { return playing() && tabs.media_player->duration() >= 3900; }));
    EXPECT_EQ(tabs.sld_position->maximum(), tabs.media_player->duration());
    EXPECT_TRUE(wait_for([&] { return tabs.sld_position->value() > 100; }));
    EXPECT_TRUE(tabs.lbl_media_time->text().endsWith(" / 0:04")) << tabs.lbl_media_time->text().toStdString();
    // A drag: pressed, moved, released.
    tabs.sld_position->setSliderDown(true);
    tabs.sld_position->setSliderPosition(3000);
    tabs.sld_position->setSliderDown(false);
    EXPECT_TRUE(wait_for([&] { return tabs.media_player->position() >= 3000; }))
        << tabs.media_player->position();
    EXPECT_TRUE(wait_for([&] { return tabs.lbl_media_time->text() == "0:03 / 0:04"; }));
    tabs.sld_volume->setValue(40);
    EXPECT_FLOAT_EQ(tabs.audio_output->volume(), 0.40f);
}

TEST_F(Playback, AClickOnTheGrooveJumpsThere)
{
    ASSERT_TRUE(wait_for([&] { return playing() && tabs.media_player->duration() >= 3900; }));
    tabs.btn_play_pause->click();  // paused, so only the click moves it
    tabs.resize(800, 600);
    tabs.setCurrentIndex(1);
    tabs.show();
    QSlider* slider = tabs.sld_position;
    ASSERT_TRUE(wait_for([&] { return slider->isVisible() && slider->width() > 100; }));
    // Three quarters along: a page step would have moved it a tenth.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    EXPECT_GT(slider->value(), 2500);
    EXPECT_TRUE(wait_for([&] { return tabs.media_player->position() > 2500; })) << tabs.media_player->position();
}

TEST(PlayerBar, TimeTextMinutesAndSecondsHoursOnceNeeded)
{
    struct Case {
        qint64 position, duration;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0:00 / 0:00"},       {999, 1000, "0:00 / 0:01"},
        {61000, 605000, "1:01 / 10:05"}, {-5, -1, "0:00 / 0:00"},
        {59000, 3600000, "0:00:59 / 1:00:00"}, {3725000, 7200000, "1:02:05 / 2:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrel::media_time_text(c.position, c.duration), c.text);
}

TEST_F(Playback, NextRoutingStopsThePlayer)
{
    ASSERT_TRUE(wait_for([&] { return playing(); }));
    show_preview(tabs, q(dir.write("notes.txt", "x")));
    EXPECT_EQ(tabs.media_player->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(tabs.btn_play_pause->text(), PLAY);
    EXPECT_EQ(tabs.preview_stack->currentIndex(), 3);
}

}  // namespace

namespace {

// The installed backend and codecs play the common compressed formats to
// their end with their real duration.
TEST(PlaybackCodecs, Mp3AndH264AacPlayThrough)
{
    for (const char* name : {"tone.mp3", "clip.mp4"}) {
        CustomTabWidget tabs;
        show_preview(tabs, TAVREL_TEST_DATA "/preview/" + QString(name));
        EXPECT_EQ(tabs.preview_stack->currentIndex(), 4) << name;
        tabs.btn_play_pause->click();
        QMediaPlayer* player = tabs.media_player;
        EXPECT_TRUE(wait_for([&] { return player->playbackState() == QMediaPlayer::PlayingState; }))
            << name;
        EXPECT_TRUE(wait_for([&] { return player->mediaStatus() == QMediaPlayer::EndOfMedia; }))
            << name << " status " << player->mediaStatus() << " error " << player->errorString().toStdString();
        EXPECT_NEAR(player->duration(), 1000, 100) << name;
        EXPECT_EQ(player->error(), QMediaPlayer::NoError) << name;
        // At the end the button offers to play again; one press plays the
        // ended medium from its beginning.
        EXPECT_EQ(tabs.btn_play_pause->text(), PLAY) << name;
        tabs.btn_play_pause->click();
        EXPECT_EQ(tabs.btn_play_pause->text(), PAUSE);
        EXPECT_TRUE(wait_for([&] { return player->playbackState() == QMediaPlayer::PlayingState; }))
            << name;
        EXPECT_LT(player->position(), 900) << name;
    }
}

}  // namespace

namespace {

// Qt Multimedia's own warnings (no sound server here, so the player reports
// "Failed to connect" and the device list "PulseAudioService: ...") stay off
// the console; what the sound libraries print themselves is not Qt's to stop.
TEST(PlaybackConsole, QtMultimediaWarningsAreSilenced)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        GTEST_SKIP() << "the user's own logging rules are in force";
    TempDir dir;
    const std::string out = pdf_fixture::console_output_of([&] {
        CustomTabWidget tabs;
        show_preview(tabs, q(dir.write("tone.wav", wav_bytes(1))));
        tabs.btn_play_pause->click();
        wait_for([&] { return tabs.media_player->position() > 200; });
    });
    EXPECT_EQ(out.find("qt.multimedia"), std::string::npos) << out;
    EXPECT_EQ(out.find("PulseAudioService"), std::string::npos) << out;
}

}  // namespace

namespace {

// On a machine without a sound device the sound back ends stay quiet too:
// GStreamer's automatic sink never reaches the OpenAL, JACK and OSS sinks
// that print their own complaints ("AL lib: (EE) ..."). The whole playback,
// to the end of the medium, writes nothing on either stream.
TEST(PlaybackConsole, NothingOnTheConsoleWhileASoundPlaysToItsEnd)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        GTEST_SKIP() << "the user's own logging rules are in force";
    TempDir dir;
    bool ended = false;
    const std::string out = pdf_fixture::console_output_of([&] {
        CustomTabWidget tabs;
        show_preview(tabs, q(dir.write("tone.wav", wav_bytes(1))));
        tabs.btn_play_pause->click();
        ended = wait_for([&] { return tabs.media_player->mediaStatus() == QMediaPlayer::EndOfMedia; });
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(out, "");
}

}  // namespace

namespace {

// Stopped, a video shows its first picture rather than a black surface; the
// next medium starts on a clean surface.
TEST(PlaybackStop, VideoShowsItsFirstPictureWhenStopped)
{
    CustomTabWidget tabs;
    tabs.resize(800, 600);
    tabs.show();
    tabs.setCurrentIndex(1);
    show_preview(tabs, TAVREL_TEST_DATA "/preview/clip.mp4");
    tabs.btn_play_pause->click();
    QVideoSink* sink = tabs.video_canvas->videoSink();
    ASSERT_TRUE(wait_for([&] { return tabs.media_player->position() > 300; }));
    tabs.btn_stop->click();
    EXPECT_EQ(tabs.media_player->playbackState(), QMediaPlayer::StoppedState);
    wait_for([] { return false; }, 300);  // whatever the backend does after stopping
    const QVideoFrame shown = sink->videoFrame();
    ASSERT_TRUE(shown.isValid());
    const QImage picture = shown.toImage();
    EXPECT_EQ(picture.size(), QSize(64, 48)) << picture.width() << "x" << picture.height();

    TempDir dir;
    show_preview(tabs, q(dir.write("tone.wav", wav_bytes(1))));
    EXPECT_FALSE(sink->videoFrame().isValid());
}

}  // namespace

namespace {

// The pages and the player outlive the panel's own members while the panel
// is destroyed, and the video surface and the player still signal then:
// none of that may reach the panel, whose slots would read what is gone.
TEST(PlaybackTeardown, APanelDestroyedMidVideoHearsNothingFromItsPlayer)
{
    auto* tabs = new CustomTabWidget;
    tabs->resize(800, 600);
    tabs->show();
    tabs->setCurrentIndex(1);
    show_preview(*tabs, TAVREL_TEST_DATA "/preview/clip.mp4");
    tabs->btn_play_pause->click();
    // Playing, with the first picture kept.
    ASSERT_TRUE(wait_for([&] { return tabs->media_player->position() > 300; }));
    QVideoSink* sink = tabs->video_canvas->videoSink();
    const QObject* panel = tabs;
    bool tearing_down = false;
    int signals_while_tearing_down = 0;
    bool panel_still_listening = false;
    QObject probe;
    // Connected after the panel's own, so this runs after the panel's slot
    // would have; a connection still there is one the panel would answer.
    const auto look = [&] {
        if (!tearing_down)
            return;
        ++signals_while_tearing_down;
        panel_still_listening |= QObject::disconnect(sink, &QVideoSink::videoFrameChanged, panel, nullptr);
    };
    QObject::connect(sink, &QVideoSink::videoFrameChanged, &probe, look);
    tearing_down = true;
    delete tabs;
    EXPECT_GT(signals_while_tearing_down, 0) << "the surface was not emptied while the panel went";
    EXPECT_FALSE(panel_still_listening);
}

}  // namespace
