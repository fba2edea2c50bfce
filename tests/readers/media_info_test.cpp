#include "readers/media_info.h"

#include "support/loopback_listener.h"
#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <stdexcept>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

std::string playlist(const std::string& segment)
{
    return "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + segment + "\n#EXT-X-ENDLIST\n";
}

}  // namespace

TEST(MediaInfoReader, FilesNamedInsideAPlaylistAreNeverOpened)
{
    if (!tavrel::media_reader_confinement().files)
        GTEST_SKIP() << "this kernel cannot confine the library (no Landlock)";
    TempDir dir;
    // Left to itself MediaInfo reads the segment and reports its audio.
    const auto segment = dir.path("segment.ts");
    std::filesystem::copy_file(MEDIA + "tone.ts", segment);
    const auto local = tavrel::read_media_tracks(dir.write("local.m3u8", playlist(segment)), some_fields);
    EXPECT_EQ(kinds(local), (std::vector<std::string>{"General"}));
    EXPECT_EQ(local[0].field("Format"), "HLS");

    // Opening a FIFO would block until a writer comes.
    const auto fifo = dir.path("segment_fifo.ts");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(kinds(tavrel::read_media_tracks(dir.write("fifo.m3u8", playlist(fifo)))),
              (std::vector<std::string>{"General"}));
}

TEST(MediaInfoReader, AddressesNamedInsideAPlaylistAreNeverContacted)
{
    if (!tavrel::media_reader_confinement().network)
        GTEST_SKIP() << "this kernel cannot deny the library TCP connections";
    // A listener on a free local port stands for the web server.
    const LoopbackListener listener(SOCK_NONBLOCK);
    const std::string url = "http://127.0.0.1:" + listener.port() + "/segment.ts";

    TempDir dir;
    const auto tracks = tavrel::read_media_tracks(dir.write("remote.m3u8", playlist(url)), some_fields);
    EXPECT_EQ(tracks[0].field("Format"), "HLS");
    const int visitor = ::accept(listener.fd(), nullptr, nullptr);
    EXPECT_LT(visitor, 0) << "the library connected to " << url;
    if (visitor >= 0)
        ::close(visitor);
}

namespace {

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// Each expectation is what MediaInfo's own file reader (`mediainfo FILE`,
// MediaInfo::Open with the path) reports for the same file.
TEST(MediaInfoReader, ReadsAsTheLibrarysOwnFileReader)
{
    TempDir dir;
    // A word-processing document and a presentation without sound are plain
    // ZIP containers, once, not "ZIP / ZIP".
    const auto odt = dir.path("letter.odt");
    fixture::write_zip(odt, {fixture::ZipMember("mimetype", "application/vnd.oasis.opendocument.text").store(),
                             fixture::ZipMember("content.xml", std::string(5000, 'x'))});
    const auto quiet_deck = dir.path("quiet.pptx");
    fixture::write_zip(quiet_deck, {fixture::ZipMember("[Content_Types].xml", "<Types/>"),
                                    fixture::ZipMember("ppt/presentation.xml", "<p/>")});
    // A presentation that stores an MP3 uncompressed: the library finds the
    // sound in it, as MPEG audio.
    const auto deck = dir.path("deck.pptx");
    fixture::write_zip(deck, {fixture::ZipMember("[Content_Types].xml", "<Types/>"),
                              fixture::ZipMember("ppt/media/media1.mp3", read_bytes(MEDIA + "tone.mp3")).store()});

    struct Case {
        std::string path;
        std::vector<std::string> kinds;
        std::string format;
    };
    const Case cases[] = {
        {odt, {"General"}, "ZIP"},
        {quiet_deck, {"General"}, "ZIP"},
        {deck, {"General", "Audio"}, "MPEG Audio"},
        // AAC frames behind an ID3v2 tag.
        {MEDIA + "tagged.aac", {"General", "Audio"}, "ADTS"},
        // A name that settles nothing: the parsers find the sound alone.
        {dir.write("sound.bin", read_bytes(MEDIA + "tone.wav")), {"General", "Audio"}, "Wave"},
        // Text no parser takes: a general track without a format.
        {dir.write("notes.txt", "plain words\n"), {"General"}, ""},
    };
    for (const Case& c : cases) {
        const auto tracks = tavrel::read_media_tracks(c.path, some_fields);
        EXPECT_EQ(kinds(tracks), c.kinds) << c.path;
        EXPECT_EQ(tracks.front().field("Format"), c.format) << c.path;
    }
    const auto aac = tavrel::read_media_tracks(MEDIA + "tagged.aac", some_fields);
    ASSERT_EQ(aac.size(), 2u);
    EXPECT_EQ(aac[1].field("Format"), "AAC");
    EXPECT_EQ(aac[1].field("SamplingRate"), "8000");
    EXPECT_EQ(aac[0].field("Title"), "Tone");
}

// The kept list spares each process the probe; it must say what the probe
// says of the installed library, or files would be tried under names the
// library reads as "every parser at once".
TEST(MediaInfoReader, KeptParserOrderIsWhatTheLibraryAnswers)
{
    const auto kept = tavrel::media_parser_order();
    const auto probed = tavrel::media_parser_order(true);
    EXPECT_EQ(kept, probed);
    EXPECT_GT(kept.size(), 100u);
    EXPECT_NE(std::find(kept.begin(), kept.end(), L"Riff"), kept.end());
}

namespace {

// The tracks, or the failure's message, of one way of reading a file.
std::string report_of(const std::string& path, bool started_ahead)
{
    tavrel::FileContext file(path);
    if (started_ahead)
        tavrel::start_media_tracks(file);
    try {
        std::string out;
        for (const auto& track : tavrel::media_tracks(file)) {
            out += track.kind + ":";
            for (const auto& [name, value] : track.fields)
                out += " " + name + "=" + value;
            out += "\n";
        }
        return out;
    } catch (const std::exception& failure) {
        return std::string("failed: ") + failure.what();
    }
}

}  // namespace

// A parse started ahead gives what a parse on demand gives, failures too.
TEST(MediaInfoReader, AParseStartedAheadGivesTheSameTracksAndFailures)
{
    TempDir dir;
    const std::string fifo = dir.path("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {MEDIA + "film.mp4", MEDIA + "tone.flac", dir.write("notes.txt", "plain\n"),
                                    dir.root(), fifo, dir.path("gone.wav")}) {
        const std::string alone = report_of(path, false);
        EXPECT_EQ(report_of(path, true), alone) << path;
        EXPECT_FALSE(alone.empty()) << path;
    }
    EXPECT_TRUE(report_of(dir.root(), true).starts_with("failed: MediaInfo could not open the file"));
}

// The parsers are given only the first megabyte of a file none of them
// takes; the report still has the whole file's size, as the library's own
// reader gives it.
TEST(MediaInfoReader, AFileNoParserTakesKeepsItsWholeSize)
{
    TempDir dir;
    std::string text;
    while (text.size() < (3u << 20))
        text += "a line of plain words that no media parser takes\n";
    const auto tracks = tavrel::read_media_tracks(dir.write("large.txt", text), tavrel::media_report_fields);
    ASSERT_EQ(kinds(tracks), (std::vector<std::string>{"General"}));
    EXPECT_EQ(tracks[0].field("FileSize"), std::to_string(text.size()));
    EXPECT_EQ(tracks[0].field("Format"), "");
}

TEST(MediaInfoReader, ReportFieldsHoldTheTruncationVerdict)
{
    const auto general = tavrel::media_report_fields("General");
    EXPECT_NE(std::find(general.begin(), general.end(), "IsTruncated"), general.end());
    EXPECT_TRUE(tavrel::media_report_fields("Menu").empty());
}

namespace {

// The threads of this process that carry the parsing thread's name.
int parsing_threads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "tavrel-media";
    }
    return count;
}

}  // namespace

TEST(MediaInfoReader, EveryParseRunsOnTheSameLongLivedThread)
{
    tavrel::read_media_tracks(MEDIA + "tone.mp3");
    EXPECT_EQ(parsing_threads(), 1);
    for (const char* name : {"film.mp4", "tone.ogg", "not_media.mp4", "tone.wav", "subtitled.mkv"})
        tavrel::read_media_tracks(MEDIA + name);
    EXPECT_EQ(parsing_threads(), 1);
}
