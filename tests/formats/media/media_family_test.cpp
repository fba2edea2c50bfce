/*
 * Pins what the keys of the media family get from the program in a constant table: one row per
 * key, with columns for block, check, preview, icon and flag. The single test hands that table to
 * expect_family_outcomes together with tavrel::MEDIA_ROWS, so the expected values live in the rows
 * and the test body makes no comparison of its own. An empty string is an expectation too, as in
 * the check column of the ten keys from mid to vob.
 */
#include "formats/media/media_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"ts",         "text",     "media",    "media text", "video",    ""},
    {"mp4",        "",         "media",    "media",      "video",    ""},
    {"mkv",        "",         "media",    "media",      "video",    ""},
    {"mov",        "",         "media",    "media",      "video",    ""},
    {"avi",        "",         "media",    "media",      "video",    ""},
    {"webm",       "",         "media",    "media",      "video",    ""},
    {"mp3",        "",         "media",    "media",      "audio",    ""},
    {"wav",        "",         "media",    "media",      "audio",    ""},
    {"m4a",        "",         "media",    "media",      "audio",    ""},
    {"flac",       "",         "media",    "media",      "audio",    ""},
    {"aac",        "",         "media",    "media",      "audio",    ""},
    {"ogg",        "",         "media",    "media",      "audio",    ""},
    {"wma",        "",         "media",    "media",      "audio",    ""},
    {"amr",        "",         "media",    "media",      "audio",    ""},
    {"aiff",       "",         "media",    "media",      "audio",    ""},
    {"flv",        "",         "media",    "media",      "video",    ""},
    {"3gp",        "",         "media",    "media",      "video",    ""},
    {"m4v",        "",         "media",    "media",      "video",    ""},
    {"opus",       "",         "media",    "media",      "audio",    ""},
    {"mid",        "",         "",         "media",      "audio",    ""},
    {"midi",       "",         "",         "media",      "audio",    ""},
    {"mp2",        "",         "",         "media",      "gear",     ""},
    {"ra",         "",         "",         "media",      "audio",    ""},
    {"ape",        "",         "",         "media",      "audio",    ""},
    {"hevc",       "",         "",         "media",      "gear",     ""},
    {"wmv",        "",         "",         "media",      "video",    ""},
    {"rmvb",       "",         "",         "media",      "video",    ""},
    {"divx",       "",         "",         "media",      "video",    ""},
    {"vob",        "",         "",         "media",      "video",    ""},
};

// The rows fall into two groups: ts to opus name the media check, mid to vob leave it empty. The
// mp2 row agrees with the media check test, where song.mp2 ends as an unsupported format. Only ts
// has a text block and a preview of both kinds, as the extension also belongs to TypeScript
// sources.
TEST(MediaFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::MEDIA_ROWS, OUTCOMES);
}

}  // namespace
