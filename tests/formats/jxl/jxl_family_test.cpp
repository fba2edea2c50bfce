#include "formats/jxl/jxl_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key   block  check  preview  icon     flag
    {"jxl",  "jxl", "jxl", "jxl",   "image", ""},
};

TEST(JxlFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::JXL_ROWS, OUTCOMES);
}

}  // namespace
