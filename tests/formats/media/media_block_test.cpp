/*
 * Follows MediaInfo's raw values on their way to tag entries at three depths: the text forms of
 * single numbers, write_media_tracks on tracks made by hand, and real files run through
 * describe_file or media_block. The handmade tracks fix the rules for merging and skipping without
 * depending on a file; the files under MEDIA show the same rules on what the library really
 * reports. Many tests compare whole lists of entries, so the order counts as much as the content.
 * The last tests cover the parse that steps share through a FileContext, and a scan that has to do
 * without MediaInfo.
 */
#include "engine/engine.h"
#include "formats/media/media_block.h"

#include "support/console_capture.h"
#include "support/german_locale.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <clocale>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The macro must be a string literal, since it is joined to the next literal. The closing slash
// lets the tests append a file name directly.
const std::string MEDIA = TAVREL_TEST_DATA "/media/";

// The entries the media block wrote: everything after the File and
// Identification groups.
Entries media_entries(const tavrel::TagMap& tags)
{
    // Filters by what to leave out, not by what to keep. Warnings and entries of other blocks stay
    // in, so a comparison with a full list also fails when something unexpected was written.
    Entries out;
    for (const auto& entry : tags)
        if (!entry.first.starts_with("File:") && !entry.first.starts_with("Identification:"))
            out.push_back(entry);
    return out;
}

// Lets a test fix which keys appear and in which order without fixing their values.
std::vector<std::string> keys(const Entries& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(entry.first);
    return out;
}

// Builds a track as the adapter would return it: the kind first, then raw field names with raw
// text values.
tavrel::MediaTrack make(std::string kind, std::vector<std::pair<std::string, std::string>> fields)
{
    return {std::move(kind), std::move(fields)};
}

}  // namespace

TEST(MediaNumberForms, DurationBitRateAndSize)
{
    // The function pointer lets one table drive all three forms.
    struct Case {
        std::string (*form)(std::string_view);
        std::string raw;
        std::string text;
    };
    // The fraction of the raw text is dropped, the whole number divided by 1000, or by 1024 for
    // sizes, and the result rounded with exact ties going to the even digit. So 2500 gives 2.5 and
    // then 2, but 3500 gives 3.5 and then 4. 8965 / 1024 is about 8.755 and, lying just below the
    // tie, becomes 8.75. 512.9 becomes 512, which stays in bytes and has no decimals.
    const Case cases[] = {
        {tavrel::media_duration_text, "1500", "1.50 s"},
        {tavrel::media_duration_text, "125", "0.12 s"},   // exact tie, to the even digit
        {tavrel::media_duration_text, "5", "0.01 s"},     // 0.005 lies just above the tie
        {tavrel::media_duration_text, "5005", "5.00 s"},  // 5.005 lies just below it
        {tavrel::media_duration_text, "999", "1.00 s"},
        {tavrel::media_duration_text, "5005.5", "5.00 s"},  // fraction dropped first
        {tavrel::media_duration_text, "1920.000000", "1.92 s"},
        {tavrel::media_duration_text, "0.000", "0.00 s"},
        {tavrel::media_duration_text, "7200000", "7200.00 s"},
        {tavrel::media_bit_rate_text, "2500", "2 kbps"},
        {tavrel::media_bit_rate_text, "3500", "4 kbps"},
        {tavrel::media_bit_rate_text, "499", "0 kbps"},
        {tavrel::media_bit_rate_text, "500", "0 kbps"},
        {tavrel::media_bit_rate_text, "501", "1 kbps"},
        {tavrel::media_bit_rate_text, "1234567", "1235 kbps"},
        {tavrel::media_bit_rate_text, "128000", "128 kbps"},
        {tavrel::media_bit_rate_text, "1536000.0000000000", "1536 kbps"},
        {tavrel::media_bit_rate_text, "1500.999", "2 kbps"},  // 1500 -> 1.5 -> 2
        {tavrel::media_file_size_text, "1536", "1.50 KB"},
        {tavrel::media_file_size_text, "8965", "8.75 KB"},
        {tavrel::media_file_size_text, "512.9", "512 B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.form(c.raw), c.text) << c.raw;
}

TEST(MediaNumberForms, TextThatIsNoNumberFails)
{
    // The whole text must be a number. A conversion that stops at the first odd character would
    // read 128000 from the first text and 12.5 from "12.5.3". The last text has 20 digits and
    // exceeds 64 bits; it must fail too, not wrap round or be clamped.
    for (const std::string raw : {"128000 / 64000", "abc", "", "-", "12.5.3", "1e5", " 12", "12 ",
                                  ".5", "99999999999999999999"}) {
        EXPECT_THROW(tavrel::media_duration_text(raw), std::runtime_error) << raw;
        EXPECT_THROW(tavrel::media_bit_rate_text(raw), std::runtime_error) << raw;
        EXPECT_THROW(tavrel::media_file_size_text(raw), std::runtime_error) << raw;
    }
    // The minus sign is tested for the size form alone.
    EXPECT_THROW(tavrel::media_file_size_text("-12"), std::runtime_error);
}

TEST(MediaNumberForms, IndependentOfTheLocale)
{
    // The window runs under the user's locale; a decimal comma must not leak in.
    GermanNumericLocale german;
    // Without the locale the checks below would pass without proving anything, so the test is
    // skipped.
    if (!german.active())
        GTEST_SKIP() << "localedef or the de_DE locale source is missing";
    // The first line tests the writing of the decimal point, the second the reading of one in the
    // raw text.
    EXPECT_EQ(tavrel::media_duration_text("1500"), "1.50 s");
    EXPECT_EQ(tavrel::media_bit_rate_text("1536000.5"), "1536 kbps");
}

TEST(MediaNumberForms, PresenceIsNeitherEmptyNorTheWholeNumberZero)
{
    // Presence is judged on the text, before any conversion. "00" is still the whole number zero
    // and counts as absent, while "0.000" counts as present and would be shown as 0.00 s if it
    // were a duration.
    for (const std::string raw : {"", "0", "00"})
        EXPECT_FALSE(tavrel::media_value_present(raw)) << raw;
    for (const std::string raw : {"0.000", "5", "10", "en", "0 / 0"})
        EXPECT_TRUE(tavrel::media_value_present(raw)) << raw;
}

TEST(MediaTracks, KindTablesPresenceAndLaterTracksOfAKind)
{
    // Each odd value has its purpose. The General track's Duration "0" and empty Tagged_Date must
    // give no entry. The second Audio track replaces what it has, but its BitRate "0" and empty
    // Language must not wipe out the first track's values. Menu, Image and Other tracks have a
    // Format and still write nothing.
    const std::vector<tavrel::MediaTrack> tracks = {
        make("General", {{"Format", "Matroska"}, {"Duration", "0"}, {"OverallBitRate", "2500"},
                         {"Encoded_Date", "2024-01-02"}, {"Tagged_Date", ""}, {"FileSize", "1536"}}),
        make("Video", {{"Width", "1920"}, {"Height", ""}, {"Format", "AVC"}, {"FrameRate", "25.000"},
                       {"BitDepth", "8"}, {"HDR_Format", "Dolby Vision"}}),
        make("Audio", {{"Format", "AAC"}, {"SamplingRate", "48000"}, {"Channel(s)", "2"},
                       {"BitRate", "128000"}, {"Compression_Mode", "Lossy"}, {"Language", "en"}}),
        make("Audio", {{"Format", "AC-3"}, {"SamplingRate", "44100"}, {"Channel(s)", "6"},
                       {"BitRate", "0"}, {"BitDepth", "16"}, {"Language", ""}}),
        make("Menu", {{"Format", "Chapters"}}),
        make("Image", {{"Format", "JPEG"}}),
        make("Other", {{"Format", "Timecode"}}),
        make("Text", {{"Format", "UTF-8"}, {"Language", "de"}}),
        make("Video", {{"Width", "640"}, {"Height", "480"}, {"Format", "HEVC"}}),
    };
    tavrel::TagMap tags;
    tavrel::write_media_tracks(tracks, tags);
    // A key keeps the place where it was first written, even when a later track changes its value:
    // Video:CodecID stands with the first Video track but says HEVC. The resolution needs both
    // width and height. The first Video track has no height, so the entry comes from the last
    // track and stands at the very end. Audio:BitDepth follows Audio:Language because only the
    // second Audio track has it.
    EXPECT_EQ(Entries(tags.begin(), tags.end()),
              (Entries{{"Codec:ContainerFormat", "Matroska"},
                       {"Codec:OverallBitRate", "2 kbps"},
                       {"Codec:EncodedDate", "2024-01-02"},
                       {"Codec:ContainerFileSize", "1.50 KB"},
                       {"Video:CodecID", "HEVC"},
                       {"Video:FrameRate", "25.000 FPS"},
                       {"Video:BitDepth", "8 bits"},
                       {"Video:HDRFormat", "Dolby Vision"},
                       {"Audio:CodecID", "AC-3"},
                       {"Audio:SampleRate", "44100 Hz"},
                       {"Audio:Channels", "6"},
                       {"Audio:BitRate", "128 kbps"},
                       {"Audio:CompressionMode", "Lossy"},
                       {"Audio:Language", "en"},
                       {"Audio:BitDepth", "16 bits"},
                       {"Subtitle:CodecID", "UTF-8"},
                       {"Subtitle:Language", "de"},
                       {"Video:Resolution", "640 x 480"}}));
}

TEST(MediaTracks, NoNumberEndsTheBlockAfterWhatWasWritten)
{
    // The block as the frame runs it: the failure key follows the entries
    // written before, and nothing of the later tracks appears.
    constexpr auto broken = [](tavrel::FileContext&, tavrel::TagMap& tags) {
        // Format is written before Duration throws. FileSize in the same track and the whole Audio
        // track are then never reached.
        tavrel::write_media_tracks({make("General", {{"Format", "MPEG-4"}, {"Duration", "12 / 13"},
                                                     {"FileSize", "100"}}),
                                    make("Audio", {{"Format", "AAC"}})},
                                   tags);
    };
    // A table with this one block takes the place of the usual blocks, so no other block can add
    // entries. The lambda captures nothing and thus converts to the function pointer the table
    // holds. It never looks at the file, whose content is therefore a mere "x".
    const tavrel::FormatBlock table[] = {{"media", {}, nullptr, broken, "ParserWarning:MediaInfo"}};
    TempDir dir;
    const auto tags = tavrel::describe_file(dir.write("clip.mp4", "x"), {}, table);
    EXPECT_EQ(media_entries(tags),
              (Entries{{"Codec:ContainerFormat", "MPEG-4"},
                       {"ParserWarning:MediaInfo", "Duration is not a number: \"12 / 13\""}}));
}

TEST(MediaBlock, FilmWithTwoAudioTracks)
{
    // Goes through the whole path from file to entries, while the tracks read next give the raw
    // values to compare with.
    const auto entries = media_entries(tavrel::describe_file(MEDIA + "film.mp4"));
    // Raw values through the adapter, to check the block against.
    const auto tracks = tavrel::read_media_tracks(MEDIA + "film.mp4", tavrel::media_block_fields);
    // Must stop the test on failure, because the tracks are taken by index below: General at 0,
    // Video at 1, the two Audio tracks at 2 and 3.
    ASSERT_EQ(tracks.size(), 4u);
    const auto& video = tracks[1];
    const auto& second_audio = tracks[3];
    // These two lines check the fixture, not the block: if the second track had a language of its
    // own, the check that "en" stays would prove nothing.
    ASSERT_EQ(tracks[2].field("Language"), "en");
    ASSERT_EQ(second_audio.field("Language"), "");

    // Two Audio tracks give one set of Audio keys, since the second writes over the first. The
    // order is that of the block, with the duration right after the container format although it
    // belongs to another group.
    EXPECT_EQ(keys(entries),
              (std::vector<std::string>{"Codec:ContainerFormat", "Composite:Duration",
                                        "Codec:OverallBitRate", "Codec:ContainerFileSize",
                                        "Video:Resolution", "Video:CodecID", "Video:FrameRate",
                                        "Video:BitDepth", "Video:ColorSpace",
                                        "Video:ChromaSubsampling", "Video:ScanType",
                                        "Audio:CodecID", "Audio:SampleRate", "Audio:Channels",
                                        "Audio:BitRate", "Audio:CompressionMode",
                                        "Audio:Language"}));
    const tavrel::TagMap tags = tavrel::describe_file(MEDIA + "film.mp4");
    EXPECT_EQ(*tags.find("Codec:ContainerFormat"), "MPEG-4");
    EXPECT_EQ(*tags.find("Composite:Duration"), "1.00 s");
    EXPECT_EQ(*tags.find("Codec:ContainerFileSize"), "8.75 KB");
    // Compared with the raw values and, two lines on, with a fixed text, so that a wrong value
    // read in both ways would still be noticed.
    EXPECT_EQ(*tags.find("Video:Resolution"),
              std::string(video.field("Width")) + " x " + std::string(video.field("Height")));
    EXPECT_EQ(*tags.find("Video:Resolution"), "160 x 90");
    EXPECT_EQ(*tags.find("Video:CodecID"), "AVC");
    EXPECT_EQ(*tags.find("Video:ChromaSubsampling"), "4:2:0");
    // The second track's values win; only it lacks a language, so en stays.
    EXPECT_EQ(*tags.find("Audio:SampleRate"), std::string(second_audio.field("SamplingRate")) + " Hz");
    EXPECT_EQ(*tags.find("Audio:SampleRate"), "22050 Hz");
    // The expected text comes from the same conversion the number tests cover. What is checked
    // here is which track wins, not the rounding.
    EXPECT_EQ(*tags.find("Audio:BitRate"),
              tavrel::media_bit_rate_text(second_audio.field("BitRate")));
    EXPECT_EQ(*tags.find("Audio:Language"), "en");
}

TEST(MediaBlock, SoundSubtitlesAndFractionalRawNumbers)
{
    struct Case {
        std::string file;
        Entries expected;  // a selection of the block's entries
    };
    const Case cases[] = {
        {"subtitled.mkv", {{"Codec:ContainerFormat", "Matroska"}, {"Audio:CodecID", "Vorbis"},
                           {"Subtitle:CodecID", "UTF-8"}, {"Subtitle:Language", "de"}}},
        {"tone.mp3", {{"Codec:ContainerFormat", "MPEG Audio"}, {"Audio:CodecID", "MPEG Audio"},
                      {"Audio:BitRate", "32 kbps"}, {"Audio:SampleRate", "8000 Hz"}}},
        {"tone.wav", {{"Codec:ContainerFormat", "Wave"}, {"Composite:Duration", "0.25 s"},
                      {"Audio:CodecID", "PCM"}, {"Audio:BitDepth", "16 bits"}}},
        {"tone.flac", {{"Codec:ContainerFormat", "FLAC"}, {"Audio:CompressionMode", "Lossless"}}},
        {"tone.ogg", {{"Codec:ContainerFormat", "Ogg"}, {"Audio:CodecID", "Vorbis"}}},
        // MediaInfo reports "128000.0000000000" here.
        {"tone.aiff", {{"Codec:ContainerFormat", "AIFF"}, {"Audio:BitRate", "128 kbps"}}},
        // ... and "720.000000" for this duration; the menu track adds nothing.
        {"tone.ts", {{"Codec:ContainerFormat", "MPEG-TS"}, {"Composite:Duration", "0.72 s"},
                     {"Audio:SampleRate", "16000 Hz"}}},
    };
    // Other entries may be present besides the selected ones; only a missing or different value
    // fails.
    for (const Case& c : cases) {
        const tavrel::TagMap tags = tavrel::describe_file(MEDIA + c.file);
        for (const auto& [key, value] : c.expected) {
            const std::string* found = tags.find(key);
            // find() gives a null pointer for an absent key, so this must stop the test before the
            // pointer is used on the next line.
            ASSERT_NE(found, nullptr) << c.file << " " << key;
            EXPECT_EQ(*found, value) << c.file << " " << key;
        }
        EXPECT_FALSE(tags.contains("ParserWarning:MediaInfo")) << c.file;
        // This file really has a subtitle track, so the search for stray groups below does not
        // apply to it.
        if (c.file == "subtitled.mkv")
            continue;
        // Sound files must not gain picture or subtitle entries, for instance from empty values
        // written by mistake.
        for (const auto& entry : tags) {
            EXPECT_FALSE(entry.first.starts_with("Video:") || entry.first.starts_with("Subtitle:"))
                << c.file << " " << entry.first;
        }
    }
}

TEST(MediaBlock, NonMediaFilesDirectoriesAndSpecialFiles)
{
    // Not media: only the size MediaInfo knows of any file, and no warning.
    EXPECT_EQ(media_entries(tavrel::describe_file(MEDIA + "not_media.mp4")),
              (Entries{{"Codec:ContainerFileSize", "48 B"}}));

    TempDir dir;
    // The directory has the name of a film and contains a real one. The result must be the
    // refusal, not the tags of the film inside.
    std::filesystem::create_directory(dir.path("holiday.mkv"));
    std::filesystem::copy_file(MEDIA + "film.mp4", dir.path("holiday.mkv/film.mp4"));
    EXPECT_EQ(media_entries(tavrel::describe_file(dir.path("holiday.mkv"))),
              (Entries{{"ParserWarning:MediaInfo", "MediaInfo could not open the file: it is a directory"}}));

    // Nobody writes to this FIFO, so a plain open for reading would wait for ever; the file type
    // has to be checked before the content is touched.
    const auto fifo = dir.path("stream.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(media_entries(tavrel::describe_file(fifo)),
              (Entries{{"ParserWarning:MediaInfo", "Not a regular file: a FIFO; its content is not read."}}));

    // The same bytes under a name with characters beyond ASCII must give the same entries. The
    // File group, where names may differ, is already left out by media_entries.
    const auto copy = dir.path("Fïlm – 電影.mp4");
    std::filesystem::copy_file(MEDIA + "film.mp4", copy);
    EXPECT_EQ(media_entries(tavrel::describe_file(copy)),
              media_entries(tavrel::describe_file(MEDIA + "film.mp4")));
}

TEST(MediaBlock, MediaInfoPrintsNothing)
{
    TempDir dir;
    std::string garbage(20000, '\0');
    // Noise from a fixed multiplier instead of a random generator, so a failure can be repeated
    // with the same bytes.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(MEDIA))
        files.push_back(entry.path().string());
    files.push_back(dir.write("noise.mkv", garbage));
    // The literal is split after \x18 because a hex escape takes in all hex digits that follow,
    // and the f of ftyp is one. The length 12 keeps the leading zero bytes. The header announces a
    // box of 0x18 = 24 bytes, but noise follows after 12.
    files.push_back(dir.write("cut.mp4", std::string("\0\0\0\x18" "ftypmp42", 12) + garbage.substr(0, 300)));

    // The list of files is complete before the capture starts, so only output made while
    // describing them is caught. The entries themselves do not matter here.
    EXPECT_EQ(console_output_of([&] {
                  for (const auto& file : files)
                      tavrel::describe_file(file);
              }),
              "");
}

TEST(MediaBlock, TheSharedParseHoldsEveryFieldTheTablesRead)
{
    // A field added to the block's table must also be added to the report's list for the same
    // kind, or this fails. The opposite is not demanded: the report may hold fields the block does
    // not use.
    for (const char* kind : {"General", "Video", "Audio", "Text"}) {
        const auto report = tavrel::media_report_fields(kind);
        for (const std::string_view field : tavrel::media_block_fields(kind))
            EXPECT_NE(std::find(report.begin(), report.end(), field), report.end()) << kind << " " << field;
    }
}

TEST(MediaBlock, WritesFromTheParseItsFileContextHolds)
{
    // Seeded by hand, the context's report is what the block shows: it
    // never parses a file whose parse another step already made.
    tavrel::FileContext seeded(MEDIA + "film.mp4");
    // Must come before media_block, which then finds this report in the context and does not make
    // its own. The film itself would give MPEG-4, so "Seeded" can only come from here.
    seeded.shared<tavrel::MediaReport>([] {
        return tavrel::MediaReport{{tavrel::MediaTrack{"General", {{"Format", "Seeded"}}}}};
    });
    tavrel::TagMap tags;
    tavrel::media_block(seeded, tags);
    EXPECT_EQ(media_entries(tags), (Entries{{"Codec:ContainerFormat", "Seeded"}}));

    // Alone, or after another step (the media check) asked the same context
    // for the tracks first, the block writes the same entries.
    tavrel::TagMap alone;
    // Each run gets a context of its own; with a common one the second would merely reuse the
    // parse of the first.
    tavrel::FileContext first(MEDIA + "subtitled.mkv");
    tavrel::media_block(first, alone);
    tavrel::TagMap shared;
    tavrel::FileContext second(MEDIA + "subtitled.mkv");
    // Takes the part of the earlier step: the tracks are already in the context when the block
    // asks for them.
    EXPECT_EQ(tavrel::media_tracks(second).size(), 4u);
    tavrel::media_block(second, shared);
    EXPECT_EQ(media_entries(shared), media_entries(alone));
    // Two empty lists would also be equal, so this makes sure that there was something to compare.
    EXPECT_FALSE(media_entries(alone).empty());
}

// A scan that does without MediaInfo, which crashed or stalled on the file,
// puts the reason where the tracks would stand, right after the File and
// Identification groups;
// the format blocks after it write what they always write.
TEST(MediaBlock, WithoutMediaInfoTheReasonStandsWhereTheTracksWould)
{
    TempDir dir;
    const std::string failure = "MediaInfo was stopped after 10 s";
    // One file with tracks and one without: the reason must appear in both, since it tells of the
    // library and not of the content.
    for (const std::string& path : {MEDIA + "film.mp4", dir.write("notes.txt", "two\nlines\n")}) {
        SCOPED_TRACE(path);
        const tavrel::TagMap with = tavrel::describe_file(path, {});
        // The expected list is derived from a normal run of the same file. The reason goes in
        // before the first entry outside File and Identification, even if that entry is itself
        // dropped. The five groups the tracks fill are then left out, and all other entries are
        // copied in their order.
        Entries expected;
        bool reason_written = false;
        for (const auto& [key, value] : with) {
            const std::string_view group = tavrel::split_key(key).group;
            if (group != "File" && group != "Identification" && !reason_written) {
                expected.emplace_back("Media:Error", failure);
                reason_written = true;
            }
            if (group != "Codec" && group != "Composite" && group != "Video" && group != "Audio" &&
                group != "Subtitle")
                expected.emplace_back(key, value);
        }
        // Covers a run with nothing after File and Identification, where the loop finds no place
        // for the reason and it belongs at the end.
        if (!reason_written)
            expected.emplace_back("Media:Error", failure);
        tavrel::FileContext file(path);
        // Has to be set before the description starts, and on the very context that is passed on;
        // describe_file called with just a path would know nothing of it.
        file.leave_out(std::string(tavrel::MEDIAINFO_LIBRARY), failure);
        const tavrel::TagMap without = tavrel::describe_file(file, {});
        EXPECT_EQ(Entries(without.begin(), without.end()), expected);
    }
}
