/*
 * Checks the preview plan chosen for OpenDocument files: which page it picks and the exact text or
 * rows on it. Each test takes a real sample or a package built in a temporary folder, runs it
 * through plan_of() and compares the result. Text documents and presentations are expected on the
 * text page, spreadsheets on the table page, and content that gives nothing to show on the hex
 * page.
 */
#include "preview/preview_plan.h"

#include "formats/odf/odf_fixtures.h"

#include <gtest/gtest.h>

using namespace odf_fixture;
using tavrel::PreviewPage;

namespace {

// Plans with default availability and the missing step, so the results depend on the file alone.
tavrel::PreviewPlan plan_of(const std::string& path)
{
    return tavrel::plan_preview(path, tavrel::Availability{}, tavrel::PreviewStep::missing);
}

}  // namespace

TEST(OdfPreview, TextOfADocumentBlankParagraphsLeftOut)
{
    const auto plan = plan_of(DATA + "index.odt");
    ASSERT_EQ(plan.page, PreviewPage::text);
    // The index's empty paragraphs are gone; a line break inside one keeps
    // the spaces after it.
    EXPECT_EQ(plan.text, "HEADING1\nENTRY1\n   \nHEADING11\nENTRY11\n \nHEADING12\nENTRY12\n   \nTABLE1\nIMAGE1");

    // Traces the inline elements: text:s with a count of 3 gives three spaces, text:tab a tab, the
    // span's "d" joins the "c" before it, and the line break starts a new line. The annotation's
    // own paragraph is left out, and so is the last paragraph, which holds one space.
    TempDir dir;
    const std::string body = "<office:text><text:h>Title</text:h><text:p>a<text:s text:c=\"3\"/>b<text:tab/>c"
                             "<office:annotation><text:p>a comment</text:p></office:annotation>"
                             "<text:span>d</text:span><text:line-break/>e</text:p><text:p> </text:p></office:text>";
    const auto plan2 = plan_of(write_zip_in(dir, "inline.ott", package(TEXT_TYPE, content(body))));
    ASSERT_EQ(plan2.page, PreviewPage::text);
    EXPECT_EQ(plan2.text, "Title\na   b\tcd\ne");
}

TEST(OdfPreview, FirstRowsOfTheFirstSheet)
{
    const auto real = plan_of(DATA + "sheet.ods");
    ASSERT_EQ(real.page, PreviewPage::table);
    // Stops the test here if there are too few rows, since the next checks index rows 0 and 2.
    ASSERT_GE(real.rows.size(), 3u);
    EXPECT_EQ(real.rows[0], (std::vector<std::string>{"Max", "We paste a =MAX(results) into here, after re-calculation."}));
    EXPECT_EQ(real.rows[2][2], "SUM");

    TempDir dir;
    // Imitates the padding of a saved sheet. The "b" cell repeated twice becomes two columns, the
    // 16000 blank cells after it are trimmed, and the 1048570 blank rows are not expanded. The row
    // holding "never" lies beyond them and must not show, nor may the second sheet, which leaves
    // one row of three cells.
    const std::string sheets =
        "<office:spreadsheet><table:table table:name=\"One\">"
        "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"2\"><text:p>b</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell/></table:table-row>"
        "<table:table-row><table:table-cell><text:p>never</text:p></table:table-cell></table:table-row>"
        "</table:table><table:table table:name=\"Two\"><table:table-row><table:table-cell>"
        "<text:p>second sheet</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>";
    const auto plan = plan_of(write_zip_in(dir, "padded.ots", package(SPREADSHEET_TYPE, content(sheets))));
    ASSERT_EQ(plan.page, PreviewPage::table);
    EXPECT_EQ(plan.rows, (std::vector<std::vector<std::string>>{{"a", "b", "b"}}));

    // A sheet without a filled cell is no table.
    const std::string empty = "<office:spreadsheet><table:table><table:table-row><table:table-cell/>"
                              "</table:table-row></table:table></office:spreadsheet>";
    EXPECT_EQ(plan_of(write_zip_in(dir, "empty.ods", package(SPREADSHEET_TYPE, content(empty)))).page, PreviewPage::hex);
}

TEST(OdfPreview, SlideTitlesOfAPresentation)
{
    TempDir dir;
    // Covers the three ways to name a slide. The first has a title frame, whose text is used and
    // whose outline is ignored. The second has only a subtitle, so the page name "Closing" stands
    // in. The third has a title of two paragraphs, joined by a space so that each slide stays on
    // one numbered line.
    const std::string slides =
        "<office:presentation>"
        "<draw:page draw:name=\"page1\"><draw:frame presentation:class=\"title\"><draw:text-box>"
        "<text:p>Welcome</text:p></draw:text-box></draw:frame>"
        "<draw:frame presentation:class=\"outline\"><draw:text-box><text:p>point</text:p></draw:text-box></draw:frame>"
        "</draw:page>"
        "<draw:page draw:name=\"Closing\"><draw:frame presentation:class=\"subtitle\"><draw:text-box>"
        "<text:p>no title here</text:p></draw:text-box></draw:frame></draw:page>"
        "<draw:page draw:name=\"page3\"><draw:frame presentation:class=\"title\"><draw:text-box>"
        "<text:p>Two</text:p><text:p>lines</text:p></draw:text-box></draw:frame></draw:page>"
        "</office:presentation>";
    const auto plan = plan_of(write_zip_in(dir, "talk.odp", package(PRESENTATION_TYPE, content(slides))));
    ASSERT_EQ(plan.page, PreviewPage::text);
    EXPECT_EQ(plan.text, "1. Welcome\n2. Closing\n3. Two lines");

    // Passed without content(), so the part is a start tag that is not even closed and cannot be
    // parsed.
    const auto broken = write_zip_in(dir, "broken.otp", package(PRESENTATION_TYPE, "<office:document-content"));
    EXPECT_EQ(plan_of(broken).page, PreviewPage::hex);
}
