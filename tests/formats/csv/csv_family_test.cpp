#include "formats/csv/csv_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"csv",        "csv",      "csv",      "table",      "table",    ""},
};

TEST(CsvFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::CSV_ROWS, OUTCOMES);
}

}  // namespace
