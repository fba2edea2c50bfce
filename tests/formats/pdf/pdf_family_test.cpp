#include "formats/pdf/pdf_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"pdf",        "pdf",      "pdf",      "pdf",        "pdf",      ""},
};

TEST(PdfFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::PDF_ROWS, OUTCOMES);
}

}  // namespace
