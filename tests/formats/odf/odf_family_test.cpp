#include "formats/odf/odf_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key   block  check  preview  icon        flag
    {"odt",  "odf", "odf", "odf",   "document", ""},
    {"ott",  "odf", "odf", "odf",   "document", ""},
    {"ods",  "odf", "odf", "odf",   "table",    ""},
    {"ots",  "odf", "odf", "odf",   "table",    ""},
    {"odp",  "odf", "odf", "odf",   "document", ""},
    {"otp",  "odf", "odf", "odf",   "document", ""},
};

TEST(OdfFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::ODF_ROWS, OUTCOMES);
}

}  // namespace
