/*
 * Lists, for nine image keys, the block, check, preview, icon and flag values expected of the
 * family, and hands them with IMAGE_ROWS to expect_family_outcomes for comparison. Only svg
 * departs from the pattern: its check is "text", and its preview names "image" followed by "text".
 */
#include "formats/image/image_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"jpg",        "image",    "image",    "image",      "image",    ""},
    {"jpeg",       "image",    "image",    "image",      "image",    ""},
    {"png",        "image",    "image",    "image",      "image",    ""},
    {"webp",       "image",    "image",    "image",      "image",    ""},
    {"tiff",       "image",    "image",    "image",      "image",    ""},
    {"bmp",        "image",    "image",    "image",      "image",    ""},
    {"gif",        "image",    "image",    "image",      "image",    ""},
    {"ico",        "image",    "image",    "image",      "image",    ""},
    {"svg",        "image",    "text",     "image text", "image",    ""},
};

TEST(ImageFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::IMAGE_ROWS, OUTCOMES);
}

}  // namespace
