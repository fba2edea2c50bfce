#include "integrity/integrity.h"
#include "formats/media/media_check.h"
#include "readers/media_info.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

const std::string MEDIA = TAVREL_TEST_DATA "/media/";

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::pair<std::string, std::string> outcome(const std::string& path)
{
    const tavrel::TagMap report = tavrel::run_integrity_engine(path);
    const std::string* analysis = report.find("Analysis:Structure Matrix");
    const std::string* error = report.find("Scan:ErrorMessage");
    return {*report.find("Scan:Status"), analysis ? *analysis : error ? *error : ""};
}

const std::pair<std::string, std::string> NO_STREAMS = {"CORRUPT ❌", "No valid media streams found."};

}  // namespace

TEST(MediaCheck, SoundFilesAndTheirLabel)
{
    const std::pair<std::string, std::string> audio_video = {
        "HEALTHY ✅", "Audio+Video streams verified. Container atoms healthy."};
    const std::pair<std::string, std::string> audio = {
        "HEALTHY ✅", "Audio streams verified. Container atoms healthy."};
    EXPECT_EQ(outcome(MEDIA + "film.mp4"), audio_video);
    EXPECT_EQ(outcome(MEDIA + "subtitled.mkv"), audio_video);
    // Any video track makes the label, sound or not.
    EXPECT_EQ(outcome(MEDIA + "silent.mp4"), audio_video);
    for (const char* name : {"tone.mp3", "tone.wav", "tone.flac", "tone.ogg", "tone.aiff", "tone.ts"})
        EXPECT_EQ(outcome(MEDIA + name), audio) << name;
}

TEST(MediaCheck, EveryMediaExtensionTakesTheCheck)
{
    TempDir dir;
    for (const char* key : {"mp4", "mkv", "mov", "avi", "webm", "mp3", "wav", "m4a", "flac", "aac",
                            "ogg", "wma", "amr", "aiff", "flv", "ts", "3gp", "m4v", "opus"}) {
        const auto file = dir.write(std::string("notes.") + key, "just some words, no streams\n");
        EXPECT_EQ(outcome(file), NO_STREAMS) << key;
    }
    // The extension test ignores case; other keys never reach the check.
    EXPECT_EQ(outcome(dir.write("LOUD.MP3", "words")), NO_STREAMS);
    EXPECT_EQ(outcome(dir.write("song.mp2", "words")).first, "UNSUPPORTED FORMAT 🔍");
}

TEST(MediaCheck, DamagedOrForeignContentIsCorrupt)
{
    TempDir dir;
    // A TypeScript source takes the media check by its extension.
    EXPECT_EQ(outcome(dir.write("app.ts", "export const answer: number = 42;\n"
                                          "function greet(name: string): string { return `hi ${name}`; }\n")),
              NO_STREAMS);
    EXPECT_EQ(outcome(MEDIA + "not_media.mp4"), NO_STREAMS);

    // The film cut off inside its header: the container is recognised, its
    // streams are not.
    const std::string film = read_bytes(MEDIA + "film.mp4");
    EXPECT_EQ(outcome(dir.write("cut.mp4", film.substr(0, 40))), NO_STREAMS);
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 11);
    EXPECT_EQ(outcome(dir.write("noise.wav", noise)), NO_STREAMS);

    // A folder is never read for the media files inside it.
    std::filesystem::create_directory(dir.path("clips.mkv"));
    std::filesystem::copy_file(MEDIA + "film.mp4", dir.path("clips.mkv/film.mp4"));
    EXPECT_EQ(outcome(dir.path("clips.mkv")),
              (std::pair<std::string, std::string>{"CORRUPT ❌",
                                                   "MediaInfo could not open the file: it is a directory"}));
}

TEST(MediaCheck, StreamsInAFileCutShortAreNoHealthyContainer)
{
    TempDir dir;
    // Each container declares sizes that a cut file no longer holds.
    for (const char* name : {"film.mp4", "tone.wav", "subtitled.mkv", "tone.aiff"}) {
        const std::string bytes = read_bytes(MEDIA + name);
        const auto cut = dir.write(std::string("cut-") + name, bytes.substr(0, bytes.size() * 6 / 10));
        const auto [status, message] = outcome(cut);
        EXPECT_EQ(status, "CORRUPT ❌") << name;
        EXPECT_EQ(message, "Media data is truncated: the container declares more than the file holds.") << name;
    }
}

TEST(MediaCheck, DamagedStreamsAreCorruptTheirSoundTwinsHealthy)
{
    TempDir dir;
    const std::string flac = read_bytes(MEDIA + "tone.flac");
    std::string flipped = flac;
    flipped[flipped.size() - 300] ^= 0x10;  // inside the last audio frame
    const std::string film = read_bytes(MEDIA + "film.mp4");
    std::string zeroed = film;
    const std::size_t media_data = film.find("mdat");
    zeroed.replace(media_data + (film.size() - media_data) / 2, 1024, std::string(1024, '\0'));
    const std::string ogg = read_bytes(MEDIA + "tone.ogg");

    struct Case {
        const char* name;
        std::string damaged;
        const char* twin;
    };
    const Case cases[] = {
        {"flipped.flac", flipped, "tone.flac"},
        {"zeroed.mp4", zeroed, "film.mp4"},
        {"cut.ogg", ogg.substr(0, ogg.size() * 6 / 10), "tone.ogg"},
    };
    for (const Case& c : cases) {
        const auto [status, message] = outcome(dir.write(c.name, c.damaged));
        EXPECT_EQ(status, "CORRUPT ❌") << c.name;
        EXPECT_NE(message, "") << c.name;
        EXPECT_EQ(outcome(MEDIA + c.twin).first, "HEALTHY ✅") << c.twin;
    }
    // The decoder's own words and where: "Audio stream 0: CRC error ... at 00:00:00.43".
    const auto [status, message] = outcome(dir.path("flipped.flac"));
    EXPECT_TRUE(message.starts_with("Audio stream 0: ")) << message;
    EXPECT_NE(message.find(" at 00:00:00."), std::string::npos) << message;
}

TEST(MediaCheck, UsesTheTracksTheFileContextAlreadyHolds)
{
    // A report seeded into the context stands for the parse the media
    // block made: the check asks the context, not the library, so this one
    // (no stream at all) decides although the file itself has a stream.
    tavrel::FileContext file(MEDIA + "tone.wav");
    file.shared<tavrel::MediaReport>([] {
        return tavrel::MediaReport{{tavrel::MediaTrack{"General", {{"Format", "Seeded"}}}}};
    });
    try {
        tavrel::check_media(file);
        ADD_FAILURE() << "the check parsed the file again";
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "No valid media streams found.");
    }

    // And a check that runs first leaves its parse for later steps.
    tavrel::FileContext fresh(MEDIA + "film.mp4");
    tavrel::check_media(fresh);
    const auto& tracks = fresh.shared<tavrel::MediaReport>([]() -> tavrel::MediaReport {
        throw std::runtime_error("parsed twice");
    }).tracks;
    EXPECT_EQ(tracks.size(), 4u);
}

TEST(MediaCheck, ReportsDecodedSecondsAsItGoes)
{
    tavrel::FileContext file(MEDIA + "film.mp4");
    std::vector<double> seconds;
    file.set_progress_sink([&](double done, double total, std::string_view unit) {
        EXPECT_EQ(unit, "seconds");
        EXPECT_NEAR(total, 1.0, 0.05);
        seconds.push_back(done);
    });
    EXPECT_EQ(tavrel::check_media(file).status, "HEALTHY ✅");
    ASSERT_GE(seconds.size(), 2u);
    for (std::size_t i = 1; i < seconds.size(); ++i)
        EXPECT_GT(seconds[i], seconds[i - 1]);
    EXPECT_NEAR(seconds.back(), 1.0, 0.05);
}

namespace {

struct Verdict {
    std::string status, explanation, warning;
    bool operator==(const Verdict&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Verdict& verdict)
{
    return out << verdict.status << " / " << verdict.explanation << " / " << verdict.warning;
}

Verdict verdict_of(const std::string& path, const std::string& media_info_failure = {})
{
    tavrel::FileContext file(path);
    if (!media_info_failure.empty())
        file.leave_out(std::string(tavrel::MEDIAINFO_LIBRARY), media_info_failure);
    const tavrel::TagMap report = tavrel::run_integrity_engine(file);
    const std::string* analysis = report.find("Analysis:Structure Matrix");
    const std::string* error = report.find("Scan:ErrorMessage");
    const std::string* warning = report.find("Scan:Warning");
    return {*report.find("Scan:Status"), analysis ? *analysis : error ? *error : "", warning ? *warning : ""};
}

}  // namespace

// A scan that must do without MediaInfo (it crashed or stalled on the file)
// still judges the streams: the decoder alone finds and decodes them. Sound
// files keep their verdict and label, with a row saying what was left out;
// damaged and foreign content stays corrupt, and nothing checked is never
// healthy.
TEST(MediaCheck, WithoutMediaInfoTheDecoderAloneJudgesTheStreams)
{
    const std::string crashed = "MediaInfo crashed: SIGSEGV";
    const std::string note = crashed + "; the streams were checked by decoding alone.";
    for (const char* name : {"film.mp4", "subtitled.mkv", "silent.mp4", "tone.mp3", "tone.wav", "tone.flac",
                             "tone.ogg", "tone.aiff", "tone.ts", "tagged.aac"}) {
        const Verdict with = verdict_of(MEDIA + name);
        ASSERT_EQ(with.status, "HEALTHY ✅") << name;
        EXPECT_EQ(verdict_of(MEDIA + name, crashed), (Verdict{with.status, with.explanation, note})) << name;
    }

    TempDir dir;
    const std::string flac = read_bytes(MEDIA + "tone.flac");
    std::string flipped = flac;
    flipped[flipped.size() - 300] ^= 0x10;
    const std::string ogg = read_bytes(MEDIA + "tone.ogg");
    const std::string wav = read_bytes(MEDIA + "tone.wav");
    const std::string film = read_bytes(MEDIA + "film.mp4");
    const std::string mkv = read_bytes(MEDIA + "subtitled.mkv");
    // No failed file gets the note of decoding alone; text named .mp4 is
    // said to be text, as any file whose content is of another kind.
    const std::pair<std::string, std::string> failed[] = {
        {MEDIA + "not_media.mp4", "The content is text (text/plain); the name says .mp4."},
        {dir.write("app.ts", "export const answer: number = 42;\n"), ""},
        {dir.write("flipped.flac", flipped), ""},
        {dir.write("cut.ogg", ogg.substr(0, ogg.size() * 6 / 10)), ""},
        {dir.write("cut.wav", wav.substr(0, wav.size() * 6 / 10)), ""},
        {dir.write("cut.mp4", film.substr(0, film.size() * 6 / 10)), ""},
        {dir.write("cut.mkv", mkv.substr(0, mkv.size() * 6 / 10)), ""},
    };
    for (const auto& [path, warning] : failed) {
        const Verdict without = verdict_of(path, crashed);
        EXPECT_EQ(without.status, "CORRUPT ❌") << path << ": " << without;
        EXPECT_NE(without.explanation, "") << path;
        EXPECT_EQ(without.warning, warning) << path;
    }
    // The decoder's own words stand where they stood (the place it names
    // depends on how far its threads had come).
    const std::string words = verdict_of(dir.path("flipped.flac"), crashed).explanation;
    EXPECT_TRUE(words.starts_with("Audio stream 0: CRC error")) << words;
}

TEST(MediaCheck, CameraMpeg2IsHealthyAndItsDamageCorrupt)
{
    // Constant-bit-rate MPEG-2 as HDV (1080i and 720p) and IMX cameras write
    // it, each picture padded with zeros after its last slice.
    TempDir dir;
    for (const char* name : {"hdv1080i.mov", "hdv720p.mov", "imx.mov"}) {
        EXPECT_EQ(outcome(MEDIA + name),
                  (std::pair<std::string, std::string>{"HEALTHY ✅",
                                                       "Audio+Video streams verified. Container atoms healthy."}))
            << name;
        // Zeros inside a slice of the first picture are damage, not padding.
        std::string zeroed = read_bytes(MEDIA + name);
        const std::size_t slice = zeroed.find(std::string("\0\0\x01\x01", 4));
        ASSERT_NE(slice, std::string::npos) << name;
        zeroed.replace(slice + 16, 48, std::string(48, '\0'));
        const auto [status, message] = outcome(dir.write(std::string("zeroed-") + name, zeroed));
        EXPECT_EQ(status, "CORRUPT ❌") << name;
        EXPECT_TRUE(message.starts_with("Video stream 0: ")) << name << ": " << message;
    }
}

TEST(MediaCheck, MatroskaDamageInTheLastClusterIsCorrupt)
{
    TempDir dir;
    const std::pair<std::string, std::string> sound = {"HEALTHY ✅",
                                                       "Audio streams verified. Container atoms healthy."};
    // WebM from ffmpeg, Matroska from mkvmerge: one cluster each, which is
    // then also the last.
    for (const char* name : {"tone.webm", "tone.mkv"}) {
        EXPECT_EQ(outcome(MEDIA + name), sound) << name;
        const std::string bytes = read_bytes(MEDIA + name);
        const std::size_t cluster = bytes.rfind("\x1f\x43\xb6\x75");
        const std::size_t cues = bytes.rfind("\x1c\x53\xbb\x6b");
        ASSERT_LT(cluster, cues) << name;
        const std::size_t middle = cluster + (cues - cluster) / 2;
        std::string zeroed = bytes;
        zeroed.replace(middle, 256, std::string(256, '\0'));
        std::string overwritten = bytes;
        for (std::size_t i = 0; i < 256; ++i)
            overwritten[middle + i] = static_cast<char>((i * 2654435761u) >> 13);
        for (const auto& [kind, damaged] : {std::pair{"zeroed-", zeroed}, std::pair{"overwritten-", overwritten}}) {
            const auto [status, message] = outcome(dir.write(kind + std::string(name), damaged));
            EXPECT_EQ(status, "CORRUPT ❌") << kind << name;
            EXPECT_TRUE(message.starts_with("Container: ")) << kind << name << ": " << message;
        }
    }
}

TEST(MediaCheck, WebMRecordedWithoutSizesIsJudgedByItsElements)
{
    // Written into a pipe, the way a recorder writes: the Segment's size is
    // left open, which MediaInfo takes for truncation.
    const std::string recorded = read_bytes(MEDIA + "recorded.webm");
    ASSERT_EQ(recorded.substr(0, 4), "\x1a\x45\xdf\xa3");
    ASSERT_NE(recorded.find("\x18\x53\x80\x67\x01\xff\xff\xff\xff\xff\xff\xff"), std::string::npos);
    EXPECT_EQ(outcome(MEDIA + "recorded.webm"),
              (std::pair<std::string, std::string>{"HEALTHY ✅",
                                                   "Audio+Video streams verified. Container atoms healthy."}));
    // Cut inside a block, the demuxer finds the element the end cuts off.
    TempDir dir;
    const auto [status, message] = outcome(dir.write("cut.webm", recorded.substr(0, recorded.size() * 6 / 10)));
    EXPECT_EQ(status, "CORRUPT ❌");
    EXPECT_TRUE(message.starts_with("Container: File ended prematurely at 00:00:00.")) << message;
}
