/*
 * Compares the OOXML row table with a hand-written list of what each file extension gets for
 * block, check, preview, icon and flag. The shared helper does the comparing, so a row changed in
 * the table has to be changed in the list here too.
 */
#include "formats/ooxml/ooxml_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key        block       check       preview      icon        flag
    {"xlsx",       "workbook", "workbook", "table",      "table",    ""},
    {"xlsm",       "workbook", "workbook", "table",      "table",    ""},
    {"xltx",       "workbook", "workbook", "",           "table",    ""},
    {"xltm",       "workbook", "",         "",           "table",    ""},
    {"docx",       "docx",     "document", "document",   "document", "docx"},
    {"docm",       "docx",     "document", "document",   "document", "docx"},
    {"doc",        "",         "",         "",           "document", ""},
};

TEST(OoxmlFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::OOXML_ROWS, OUTCOMES);
}

}  // namespace
