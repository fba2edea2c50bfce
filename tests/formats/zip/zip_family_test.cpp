#include "formats/zip/zip_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"zip",        "zip",      "zip",      "zip",        "archive",  ""},
};

TEST(ZipFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::ZIP_ROWS, OUTCOMES);
}

}  // namespace
