/*
 * Pins the outcome of each executable key and hands the table, with EXECUTABLE_ROWS, to the shared
 * comparison. The keys exe, dll, sys and msi expect a blocked check and a warning icon; so, pyd
 * and cmd expect no check and a gear. Preview is blocked for all.
 */
#include "formats/executable/executable_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"exe",        "",         "blocked",  "blocked",    "warning",  ""},
    {"dll",        "",         "blocked",  "blocked",    "warning",  ""},
    {"sys",        "",         "blocked",  "blocked",    "warning",  ""},
    {"so",         "",         "",         "blocked",    "gear",     ""},
    {"pyd",        "",         "",         "blocked",    "gear",     ""},
    {"msi",        "",         "blocked",  "blocked",    "warning",  ""},
    {"cmd",        "",         "",         "blocked",    "gear",     ""},
};

TEST(ExecutableFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::EXECUTABLE_ROWS, OUTCOMES);
}

}  // namespace
