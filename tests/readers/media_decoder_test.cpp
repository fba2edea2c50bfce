#include "readers/media_decoder.h"

#include "support/console_capture.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <sys/stat.h>

namespace {

const std::string MEDIA = TAVREL_TEST_DATA "/media/";

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The failure message, or "" when every stream decoded to its end.
std::string decode_failure(const std::string& path)
{
    try {
        tavrel::decode_media_streams(path);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

// Where the FLAC fixture's audio frames lie: after "fLaC" and its metadata
// blocks (ffmpeg writes 8 KiB of padding), which a damaged bit must miss.
std::size_t first_flac_frame(const std::string& flac)
{
    std::size_t at = 4;
    for (;;) {
        const auto header = static_cast<unsigned char>(flac.at(at));
        const std::size_t length = (static_cast<unsigned char>(flac.at(at + 1)) << 16) |
                                   (static_cast<unsigned char>(flac.at(at + 2)) << 8) |
                                   static_cast<unsigned char>(flac.at(at + 3));
        at += 4 + length;
        if ((header & 0x80) != 0)
            return at;
    }
}

}  // namespace

TEST(MediaDecoder, EverySoundFixtureDecodesToItsEnd)
{
    for (const char* name : {"film.mp4", "silent.mp4", "subtitled.mkv", "tone.mp3", "tone.wav", "tone.flac",
                             "tone.ogg", "tone.aiff", "tone.ts", "tagged.aac", "tone.webm", "tone.mkv",
                             "recorded.webm"})
        EXPECT_EQ(decode_failure(MEDIA + name), "") << name;
}

TEST(MediaDecoder, DamageInsideTheStreamsNamesTheStreamAndTheTime)
{
    TempDir dir;
    const std::string flac = read_bytes(MEDIA + "tone.flac");
    const std::size_t frames = first_flac_frame(flac);
    ASSERT_LT(frames + 200, flac.size());
    const std::string film = read_bytes(MEDIA + "film.mp4");
    const std::size_t media_data = film.find("mdat");
    ASSERT_NE(media_data, std::string::npos);

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    // One bit flipped inside a FLAC frame: its CRC-16 no longer matches.
    for (const std::size_t back : {200, 700, 1300}) {
        std::string flipped = flac;
        flipped[flipped.size() - back] ^= 0x10;
        cases.push_back({"flipped.flac", flipped});
    }
    // A zeroed kilobyte in the middle of the film's media data.
    std::string zeroed = film;
    const std::size_t middle = media_data + (film.size() - media_data) / 2;
    zeroed.replace(middle, 1024, std::string(1024, '\0'));
    cases.push_back({"zeroed.mp4", zeroed});

    const std::regex where(R"(^(Audio|Video) stream \d+: .+ at \d\d:\d\d:\d\d\.\d\d$)");
    for (const Case& damaged : cases) {
        const std::string message = decode_failure(dir.write(damaged.name, damaged.bytes));
        EXPECT_TRUE(std::regex_match(message, where)) << damaged.name << ": \"" << message << "\"";
    }
}

TEST(MediaDecoder, FlacSamplesAreCheckedAgainstTheSignatureInStreamInfo)
{
    TempDir dir;
    std::string flac = read_bytes(MEDIA + "tone.flac");
    ASSERT_EQ(flac.substr(0, 4), "fLaC");
    // Every frame stays intact; only the MD5 that STREAMINFO records for
    // the whole stream is changed (it starts 18 bytes into the block).
    flac[8 + 18] ^= 0x01;
    EXPECT_EQ(decode_failure(dir.write("signed.flac", flac)),
              "Audio stream 0: decoded samples do not match the MD5 signature in STREAMINFO at 00:00:00.43");
}

TEST(MediaDecoder, StreamsCutShortFail)
{
    TempDir dir;
    for (const char* name : {"tone.ogg", "tone.flac", "film.mp4"}) {
        const std::string bytes = read_bytes(MEDIA + name);
        const std::string cut = dir.write(std::string("cut-") + name, bytes.substr(0, bytes.size() * 6 / 10));
        EXPECT_NE(decode_failure(cut), "") << name;
    }
}

TEST(MediaDecoder, ProgressCountsDecodedSecondsUpToTheDuration)
{
    std::vector<std::pair<double, double>> reports;
    tavrel::decode_media_streams(MEDIA + "film.mp4",
                                 [&](double done, double total) { reports.emplace_back(done, total); });
    ASSERT_GE(reports.size(), 2u);
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i].first, reports[i - 1].first) << i;
    EXPECT_NEAR(reports.back().first, 1.0, 0.05);
    EXPECT_NEAR(reports.back().second, 1.0, 0.05);
}

TEST(MediaDecoder, OnlyRegularFilesAndNothingTheyName)
{
    TempDir dir;
    const auto fifo = dir.path("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(decode_failure(fifo), "Not a regular file: a FIFO; its content is not read.");
    std::filesystem::create_directory(dir.path("clips.mp4"));
    EXPECT_EQ(decode_failure(dir.path("clips.mp4")), "Not a regular file; its content is not decoded.");

    // A playlist whose segment is a FIFO: opening it would block; the
    // segment is never opened, so decoding ends at once.
    const auto segment = dir.path("segment.ts");
    ASSERT_EQ(::mkfifo(segment.c_str(), 0600), 0);
    const auto playlist = dir.write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + segment +
                                                     "\n#EXT-X-ENDLIST\n");
    EXPECT_NE(decode_failure(playlist), "");
}

TEST(MediaDecoder, TheLibraryPrintsNothing)
{
    TempDir dir;
    std::string flac = read_bytes(MEDIA + "tone.flac");
    flac[flac.size() - 300] ^= 0x10;
    const auto damaged = dir.write("noisy.flac", flac);
    std::string damaged_failure = "not run";
    std::string healthy_failure = "not run";
    const std::string console = console_output_of([&] {
        damaged_failure = decode_failure(damaged);
        healthy_failure = decode_failure(MEDIA + "film.mp4");
    });
    EXPECT_NE(damaged_failure, "");
    EXPECT_EQ(healthy_failure, "");
    EXPECT_EQ(console, "");
}

TEST(MediaDecoder, StreamsThatEndBeforeTheirDeclaredEndAreCutShort)
{
    TempDir dir;
    // The MP3's Info frame counts the frames of the whole second; every
    // frame left after the cut is sound.
    const std::string mp3 = read_bytes(MEDIA + "tone.mp3");
    EXPECT_EQ(decode_failure(dir.write("half.mp3", mp3.substr(0, mp3.size() / 2))),
              "Audio stream 0: the stream ends at 00:00:00.44 but its header declares 00:00:01.15");

    // An Ogg file ends with a page marked end-of-stream. Cut at the start of
    // that page, the file ends on a whole page without the mark; cut inside
    // it, on part of a page. The demuxer reads both as a normal end.
    const std::string ogg = read_bytes(MEDIA + "tone.ogg");
    const std::size_t last_page = ogg.rfind("OggS");
    ASSERT_NE(last_page, std::string::npos);
    ASSERT_NE(ogg[last_page + 5] & 0x04, 0);
    EXPECT_EQ(decode_failure(dir.write("unmarked.ogg", ogg.substr(0, last_page))),
              "Container: the last Ogg page carries no end-of-stream mark; the file is cut short at 00:00:00.96");
    EXPECT_EQ(decode_failure(dir.write("inside.ogg", ogg.substr(0, last_page + 30))),
              "Container: the file ends inside an Ogg page; it is cut short at 00:00:00.96");
}

// MPEG-2 at a constant bit rate, as HDV, IMX and XDCAM cameras write it:
// every picture is padded with zero bytes after its last slice.
const char* const CAMERA_MPEG2[] = {"hdv1080i.mov", "hdv720p.mov", "imx.mov"};

TEST(MediaDecoder, CameraMpeg2PaddedToItsRateDecodesToItsEnd)
{
    for (const char* name : CAMERA_MPEG2) {
        const std::string bytes = read_bytes(MEDIA + name);
        // The padding is there: a run of zeros up to the next start code.
        ASSERT_NE(bytes.find(std::string(128, '\0') + std::string("\0\0\x01", 3)), std::string::npos) << name;
        EXPECT_EQ(decode_failure(MEDIA + name), "") << name;
    }
}

TEST(MediaDecoder, DamagedMpeg2SlicesStillFail)
{
    TempDir dir;
    const std::regex where(R"(^Video stream 0: .+ at \d\d:\d\d:\d\d\.\d\d$)");
    for (const char* name : CAMERA_MPEG2) {
        const std::string bytes = read_bytes(MEDIA + name);
        // The first slice of the second picture, past its start code.
        const std::string slice("\0\0\x01\x01", 4);
        const std::size_t first = bytes.find(slice);
        ASSERT_NE(first, std::string::npos) << name;
        const std::size_t second = bytes.find(slice, bytes.find(std::string("\0\0\x01\x00", 4), first));
        ASSERT_NE(second, std::string::npos) << name;
        std::string zeroed = bytes;
        zeroed.replace(second + 24, 32, std::string(32, '\0'));
        std::string flipped = bytes;
        for (std::size_t at = second + 24; at < second + 56; ++at)
            flipped[at] = static_cast<char>(~flipped[at]);
        for (const auto& [kind, damaged] : {std::pair{"zeroed-", zeroed}, std::pair{"inverted-", flipped}}) {
            const std::string message = decode_failure(dir.write(kind + std::string(name), damaged));
            EXPECT_TRUE(std::regex_match(message, where)) << kind << name << ": \"" << message << "\"";
        }
    }
}

// The Matroska demuxer skips a broken element to the next cluster; in the
// last (here the only) cluster there is none, and its complaint is the one
// trace of the damage.
TEST(MediaDecoder, BrokenElementsInTheLastMatroskaClusterFail)
{
    TempDir dir;
    for (const char* name : {"tone.webm", "tone.mkv"}) {
        const std::string bytes = read_bytes(MEDIA + name);
        const std::size_t cluster = bytes.rfind("\x1f\x43\xb6\x75");
        const std::size_t cues = bytes.rfind("\x1c\x53\xbb\x6b");
        ASSERT_NE(cluster, std::string::npos) << name;
        ASSERT_NE(cues, std::string::npos) << name;
        ASSERT_LT(cluster, cues) << name;
        // A run of zeros over a few of the cluster's small audio blocks.
        const std::size_t middle = cluster + (cues - cluster) / 2;
        std::string zeroed = bytes;
        zeroed.replace(middle, 256, std::string(256, '\0'));
        const std::string message = decode_failure(dir.write(std::string("zeroed-") + name, zeroed));
        const std::regex words(R"(^Container: 0x00 at pos \d+ \(0x[0-9a-f]+\) invalid as first byte of an EBML number at 00:00:00\.\d\d$)");
        EXPECT_TRUE(std::regex_match(message, words)) << name << ": \"" << message << "\"";
    }
}
