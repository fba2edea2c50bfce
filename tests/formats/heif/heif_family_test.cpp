#include "formats/heif/heif_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key    block   check   preview  icon     flag
    {"heic",  "heif", "heif", "heif",  "image", ""},
    {"heif",  "heif", "heif", "heif",  "image", ""},
    {"hif",   "heif", "heif", "heif",  "image", ""},
    {"avif",  "heif", "heif", "heif",  "image", ""},
};

TEST(HeifFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::HEIF_ROWS, OUTCOMES);
}

}  // namespace
