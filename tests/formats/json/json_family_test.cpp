#include "formats/json/json_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"json",       "json",     "json",     "text",       "code",     ""},
};

TEST(JsonFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::JSON_ROWS, OUTCOMES);
}

}  // namespace
