/*
 * Holds the tar family's rows against a table of expected outcomes, in which the seven keys differ
 * in nothing but the key itself.
 */
#include "formats/tar/tar_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"tar",        "tar",      "tar",      "tar",        "archive",  ""},
    {"gz",         "tar",      "tar",      "tar",        "archive",  ""},
    {"bz2",        "tar",      "tar",      "tar",        "archive",  ""},
    {"tgz",        "tar",      "tar",      "tar",        "archive",  ""},
    {"xz",         "tar",      "tar",      "tar",        "archive",  ""},
    {"zst",        "tar",      "tar",      "tar",        "archive",  ""},
    {"tzst",       "tar",      "tar",      "tar",        "archive",  ""},
};

TEST(TarFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    // The shared helper gets the real rows and the expected ones, so a deliberate change to a
    // key's handlers has to be made in both places.
    expect_family_outcomes(tavrel::TAR_ROWS, OUTCOMES);
}

}  // namespace
