#include "formats/archive/archive_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key   block   check   preview  icon       flag
    {"7z",   "7z",   "7z",   "7z",    "archive", ""},
    {"rar",  "rar",  "rar",  "rar",   "archive", ""},
};

TEST(ArchiveFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::ARCHIVE_ROWS, OUTCOMES);
}

}  // namespace
