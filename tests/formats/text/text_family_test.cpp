/*
 * Pins, key by key, what the text family yields in each frame: block, check, preview, icon and
 * flag. The expected values stand in one constexpr table, and a single test hands it with the
 * family's own rows to a shared helper that does the comparing. Every key previews as text, while
 * only the first fifteen, txt to rst, also have the text block and the text check. A key thus has
 * both of those or neither.
 */
#include "formats/text/text_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"txt",        "text",     "text",     "text",       "code",     ""},
    {"md",         "text",     "text",     "text",       "code",     ""},
    {"log",        "text",     "text",     "text",       "code",     ""},
    {"py",         "text",     "text",     "text",       "code",     ""},
    {"js",         "text",     "text",     "text",       "code",     ""},
    {"html",       "text",     "text",     "text",       "code",     ""},
    {"css",        "text",     "text",     "text",       "code",     ""},
    {"sh",         "text",     "text",     "text",       "code",     ""},
    {"bat",        "text",     "text",     "text",       "code",     ""},
    {"yaml",       "text",     "text",     "text",       "code",     ""},
    {"yml",        "text",     "text",     "text",       "code",     ""},
    {"xml",        "text",     "text",     "text",       "code",     ""},
    {"ini",        "text",     "text",     "text",       "code",     ""},
    {"cfg",        "text",     "text",     "text",       "code",     ""},
    {"rst",        "text",     "text",     "text",       "gear",     ""},
    {"",           "",         "",         "text",       "gear",     ""},
    {"gitignore",  "",         "",         "text",       "gear",     ""},
    {"dockerfile", "",         "",         "text",       "gear",     ""},
    {"makefile",   "",         "",         "text",       "gear",     ""},
    {"rb",         "",         "",         "text",       "code",     ""},
    {"go",         "",         "",         "text",       "code",     ""},
    {"rs",         "",         "",         "text",       "code",     ""},
    {"c",          "",         "",         "text",       "code",     ""},
    {"cpp",        "",         "",         "text",       "code",     ""},
    {"h",          "",         "",         "text",       "code",     ""},
    {"java",       "",         "",         "text",       "code",     ""},
    {"cs",         "",         "",         "text",       "code",     ""},
    {"php",        "",         "",         "text",       "code",     ""},
    {"r",          "",         "",         "text",       "gear",     ""},
    {"lua",        "",         "",         "text",       "gear",     ""},
    {"sql",        "",         "",         "text",       "code",     ""},
    {"env",        "",         "",         "text",       "gear",     ""},
};

// The icon does not follow from the other columns: rst has a block and a check yet gets gear,
// while rb has neither and gets code. A new row therefore needs its icon stated, not copied from
// its neighbours.
TEST(TextFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    // The helper receives both tables whole, so no key is singled out here.
    expect_family_outcomes(tavrel::TEXT_ROWS, OUTCOMES);
}

}  // namespace
