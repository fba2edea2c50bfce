#include "formats/epub/epub_rows.h"

#include "support/family_outcomes.h"

#include <gtest/gtest.h>

namespace {

// What every frame gives each key of the family.
constexpr FormatOutcome OUTCOMES[] = {
    // key    block   check   preview  icon        flag
    {"epub",  "epub", "epub", "epub",  "document", ""},
};

TEST(EpubFamily, EachKeyGetsItsOutcomeFromEveryFrame)
{
    expect_family_outcomes(tavrel::EPUB_ROWS, OUTCOMES);
}

}  // namespace
