#include "readers/media_info.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

const std::string MEDIA = TAVREL_TEST_DATA "/media/";

constexpr std::string_view NAMES[] = {"Format", "Duration", "SamplingRate", "Language", "Title"};
std::span<const std::string_view> some_fields(std::string_view) { return NAMES; }

std::vector<std::string> kinds(const std::vector<tavrel::MediaTrack>& tracks)
{
    std::vector<std::string> out;
    for (const auto& track : tracks)
        out.push_back(track.kind);
    return out;
}

}  // namespace

TEST(MediaInfoReader, TracksComeInTheLibrarysKindOrderWithRawValues)
{
    const auto film = tavrel::read_media_tracks(MEDIA + "film.mp4", some_fields);
    ASSERT_EQ(kinds(film), (std::vector<std::string>{"General", "Video", "Audio", "Audio"}));
    EXPECT_EQ(film[0].field("Format"), "MPEG-4");
    EXPECT_EQ(film[0].field("Duration"), "1000");  // milliseconds, not "1 s 0 ms"
    EXPECT_EQ(film[2].field("SamplingRate"), "8000");
    EXPECT_EQ(film[2].field("Language"), "en");  // the code, not "English"
    EXPECT_EQ(film[3].field("SamplingRate"), "22050");
    EXPECT_EQ(film[3].field("Language"), "");
    EXPECT_EQ(film[0].field("NotRequested"), "");

    const auto subtitled = tavrel::read_media_tracks(MEDIA + "subtitled.mkv", some_fields);
    EXPECT_EQ(kinds(subtitled), (std::vector<std::string>{"General", "Video", "Audio", "Text"}));
    EXPECT_EQ(subtitled[0].field("Title"), "Grüße – 電影");  // wide text back in UTF-8
    EXPECT_EQ(subtitled[3].field("Language"), "de");

    // The transport stream's menu comes last; its duration keeps the
    // library's fraction.
    const auto ts = tavrel::read_media_tracks(MEDIA + "tone.ts", some_fields);
    EXPECT_EQ(kinds(ts), (std::vector<std::string>{"General", "Audio", "Menu"}));
    EXPECT_EQ(ts[0].field("Duration"), "720.000000");
    // Read in small pieces, the stream's audio parameters are all found.
    EXPECT_EQ(ts[1].field("SamplingRate"), "16000");
}

TEST(MediaInfoReader, WithoutFieldListOnlyKindsAreRead)
{
    const auto tracks = tavrel::read_media_tracks(MEDIA + "tone.mp3");
    EXPECT_EQ(kinds(tracks), (std::vector<std::string>{"General", "Audio"}));
    EXPECT_TRUE(tracks[1].fields.empty());
}

TEST(MediaInfoReader, NonAsciiNamesAndNonMediaFiles)
{
    TempDir dir;
    const auto copy = dir.path("Fïlm – 電影.mp4");
    std::filesystem::copy_file(MEDIA + "film.mp4", copy);
    EXPECT_EQ(kinds(tavrel::read_media_tracks(copy)),
              (std::vector<std::string>{"General", "Video", "Audio", "Audio"}));

    const auto text = tavrel::read_media_tracks(MEDIA + "not_media.mp4", some_fields);
    EXPECT_EQ(kinds(text), (std::vector<std::string>{"General"}));
    EXPECT_EQ(text[0].field("Format"), "");
}

TEST(MediaInfoReader, RefusesWhatIsNotARegularFile)
{
    TempDir dir;
    // Media inside a folder must not be reported for the folder.
    std::filesystem::create_directory(dir.path("films.mp4"));
    std::filesystem::copy_file(MEDIA + "film.mp4", dir.path("films.mp4/inside.mp4"));
    const auto fifo = dir.path("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const auto message = [](const std::string& path) {
        try {
            tavrel::read_media_tracks(path);
        } catch (const std::exception& failure) {
            return std::string(failure.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message(dir.path("films.mp4")), "MediaInfo could not open the file: it is a directory");
    EXPECT_EQ(message(fifo), "Not a regular file: a FIFO; its content is not read.");
    EXPECT_NE(message(dir.path("gone.mp4")).find("No such file"), std::string::npos);
}
