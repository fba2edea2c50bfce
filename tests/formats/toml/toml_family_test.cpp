#include "formats/toml/toml_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"toml",       "toml",     "toml",     "text",       "code",     "toml"},
};

TEST(TomlFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::TOML_ROWS, OUTCOMES);
}

}  // namespace
