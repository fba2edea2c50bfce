#include "formats/raw/raw_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key   block  check  preview icon     flag
    {"cr2",  "raw", "raw", "raw",  "image", ""},
    {"cr3",  "raw", "raw", "raw",  "image", ""},
    {"nef",  "raw", "raw", "raw",  "image", ""},
    {"arw",  "raw", "raw", "raw",  "image", ""},
    {"dng",  "raw", "raw", "raw",  "image", ""},
    {"orf",  "raw", "raw", "raw",  "image", ""},
    {"rw2",  "raw", "raw", "raw",  "image", ""},
    {"raf",  "raw", "raw", "raw",  "image", ""},
    {"pef",  "raw", "raw", "raw",  "image", ""},
};

TEST(RawFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::RAW_ROWS, OUTCOMES);
}

}  // namespace
