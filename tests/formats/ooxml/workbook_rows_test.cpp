/*
 * Checks the rows that WorkbookReader gives for the first sheet, cell by cell as text, and how
 * both readers treat hostile or broken XML in their large parts. The sheets are written as raw
 * XML, with shared strings and styles passed to workbook_package() where cells refer to them.
 * Sheet content is parsed when first_sheet_rows() is called, so its errors appear there, while a
 * document's main part already fails in the DocumentReader constructor.
 */
#include "formats/ooxml/document_reader.h"
#include "formats/ooxml/workbook_reader.h"

#include "support/ooxml_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace ooxml_fixture;
using tavrel::DocumentReader;
using tavrel::WorkbookReader;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Cells refer to these by position: 0 is "Name", 1 is "Bold rich" joined from two runs without the
// phonetic hint, and 2 keeps its outer spaces. The line breaks between the elements must not leak
// into any of them.
const std::string SHARED = "<sst " + MAIN_NS +
                           " count=\"3\" uniqueCount=\"3\">\n  <si><t>Name</t></si>\n"
                           "  <si><r><rPr><b/></rPr><t>Bold </t></r>\n  <r><t>rich</t></r><rPh><t>hint</t></rPh></si>\n"
                           "  <si><t xml:space=\"preserve\"> padded </t></si>\n</sst>";

// Style 0 general, 1 built-in date (14), 2 custom date-time, 3 custom time,
// 4 a format with quoted letters and a colour that shows no date.
const std::string STYLES = "<styleSheet " + MAIN_NS +
                           "><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd hh:mm\"/>"
                           "<numFmt numFmtId=\"165\" formatCode=\"h:mm:ss\"/>"
                           "<numFmt numFmtId=\"166\" formatCode=\"[Red]&quot;day&quot;0.00\"/></numFmts>"
                           "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
                           "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs></styleSheet>";

// Puts each row's own number in column A, so a test can tell from a value which row it got.
std::string sheet_of_rows(int count)
{
    std::string data;
    for (int r = 1; r <= count; ++r)
        data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                "</v></c></row>";
    return worksheet(data);
}

}  // namespace

TEST(WorkbookRows, CachedValuesInTheirTextForms)
{
    TempDir dir;
    // Row 3 follows the styles: 45356 is 2024-03-05, and the fraction .5881944444 comes to just
    // under 50820 seconds, so it must be rounded to give 14:07:00 and not 14:06:59. A fraction
    // alone, 0.75, is 18:00:00. Style 4 leaves 7 a number, because its letters are in a colour or
    // in quotes. F3 has a date style, but its shared-string type wins.
    const std::string data =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c><c r=\"D1\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>42</v></c><c r=\"B2\"><v>3.25</v></c><c r=\"C2\" t=\"b\"><v>1</v></c>"
        "<c r=\"D2\" t=\"b\"><v>0</v></c><c r=\"E2\" t=\"str\"><f>A1</f><v>Name</v></c><c r=\"F2\" t=\"e\"><v>#DIV/0!</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45356</v></c><c r=\"B3\" s=\"2\"><v>45356.5881944444</v></c>"
        "<c r=\"C3\" s=\"3\"><v>0.75</v></c><c r=\"D3\" s=\"4\"><v>7</v></c><c r=\"E3\" s=\"1\"><v>1</v></c>"
        "<c r=\"F3\" s=\"1\" t=\"s\"><v>0</v></c></row>"
        // a row without cells, a missing row 5, cells with a gap and one without value
        "<row r=\"4\"/><row r=\"6\"><c r=\"B6\"><v>1</v></c><c r=\"D6\" s=\"1\"/></row>";
    const auto path = write_zip(dir.path("values.xlsx"),
                                workbook_package({{"Values", false, false, worksheet(data)}, {"Second"}},
                                                 "xl/workbook.xml", nullptr, "", {SHARED, STYLES, ""}));
    // Row 5 is not in the XML and still takes its place as an empty row, so positions match the
    // sheet. In row 6 the gaps at A and C and the valueless D become empty strings. Asking for 201
    // rows adds no padding after the last one.
    EXPECT_EQ(WorkbookReader(path).first_sheet_rows(201),
              (Rows{{"Name", "Bold rich", "inline", " padded "},
                    {"42", "3.25", "True", "False", "Name", "#DIV/0!"},
                    {"2024-03-05", "2024-03-05 14:07:00", "18:00:00", "7", "1900-01-01", "Name"},
                    {},
                    {},
                    {"", "1", "", ""}}));
}

TEST(WorkbookRows, DateSystemsAndTheFirstSheetWhateverItIs)
{
    TempDir dir;
    // None of these cells has a reference, so they are placed one after another.
    const std::string data = "<row><c s=\"1\"><v>0</v></c><c s=\"1\"><v>59</v></c><c s=\"1\"><v>61</v></c></row>";
    const auto book1900 = write_zip(dir.path("a.xlsx"), workbook_package({{"S", false, false, worksheet(data)}},
                                                                        "xl/workbook.xml", nullptr, "", {"", STYLES, ""}));
    // The 1900 system counts a February 29 that did not exist, as serial 60. That is why 59 and 61
    // fall on neighbouring days here, although they differ by two.
    EXPECT_EQ(WorkbookReader(book1900).first_sheet_rows(5), (Rows{{"1899-12-31", "1900-02-28", "1900-03-01"}}));
    const auto book1904 = write_zip(dir.path("b.xlsx"), workbook_package({{"S", false, false, worksheet(data)}},
                                                                        "xl/workbook.xml", nullptr, "",
                                                                        {"", STYLES, "date1904=\"1\""}));
    // Counted from 1904-01-01 as day 0. That year really was a leap year, so 59 is February 29 and
    // 61 is March 2, with no correction.
    EXPECT_EQ(WorkbookReader(book1904).first_sheet_rows(5), (Rows{{"1904-01-01", "1904-02-29", "1904-03-02"}}));

    // The first sheet in workbook order counts, hidden or a chart sheet.
    const auto hidden = write_zip(dir.path("c.xlsx"), workbook_package({{"Secret", false, true, sheet_of_rows(2)},
                                                                        {"Shown", false, false, sheet_of_rows(9)}}));
    // Two rows, not nine, show that the hidden sheet was read and not the visible one after it.
    EXPECT_EQ(WorkbookReader(hidden).first_sheet_rows(201), (Rows{{"1"}, {"2"}}));
    const auto chart = write_zip(dir.path("d.xlsx"), workbook_package({{"Chart1", true}, {"Data", false, false, sheet_of_rows(2)}}));
    // A chart sheet has no cells, and the reader must not move on to the next sheet in search of
    // some.
    EXPECT_EQ(WorkbookReader(chart).first_sheet_rows(201), Rows{});
}

TEST(WorkbookRows, ReadingStopsAtTheRowsAsked)
{
    TempDir dir;
    // Broken after row 300: the rows before it are read and the break is never reached.
    std::string xml = sheet_of_rows(300);
    // Cuts off exactly the closing tags that worksheet() puts at the end, so that another row can
    // follow inside the sheet data.
    xml.resize(xml.size() - std::string("</sheetData></worksheet>").size());
    xml += "<row r=\"301\"><c><v>broken";
    const auto path = write_zip(dir.path("big.xlsx"), workbook_package({{"S", false, false, xml}}));
    const WorkbookReader workbook(path);
    const Rows rows = workbook.first_sheet_rows(201);
    ASSERT_EQ(rows.size(), 201u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"201"}));
    // The same reader now has to go past row 300, runs into the break and throws, which shows that
    // the limit alone spared the first call.
    EXPECT_THROW(workbook.first_sheet_rows(400), std::runtime_error);
    // A row far down the sheet fills only up to the rows asked.
    const auto sparse = write_zip(dir.path("sparse.xlsx"),
                                  workbook_package({{"S", false, false, worksheet("<row r=\"1048576\"><c><v>1</v></c></row>")}}));
    // The row number is the last that a sheet can have. Filling the gap before it must stop at
    // three rows instead of building a million.
    EXPECT_EQ(WorkbookReader(sparse).first_sheet_rows(3), (Rows{{}, {}, {}}));
}

TEST(StreamedParts, DocumentTypeDeclarationsAndDeepNestingAreRefused)
{
    TempDir dir;
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                               "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                               "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]>";
    Parts document = document_package(paragraph({"x"}));
    // Replaces the main part, which is at index 2. The entity is used in the text, so a reader
    // that accepted the declaration would have something to expand.
    document[2].second = laughs + "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>&lol2;</w:t></w:r></w:p></w:body></w:document>";
    // Caught by hand, since EXPECT_THROW alone would not check the message. If nothing is thrown,
    // ADD_FAILURE reports it.
    try {
        tavrel::ParagraphCollector texts;
        DocumentReader(write_zip(dir.path("laughs.docx"), document), texts);
        ADD_FAILURE() << "a document with a DTD was read";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "word/document.xml: a document type declaration is not allowed in a package part (line 1)");
    }
    Parts book = workbook_package({{"S", false, false, laughs + "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>"}});
    // Construction has to succeed here, because the sheet's XML is not parsed yet; only the
    // request for rows meets the declaration.
    const WorkbookReader workbook(write_zip(dir.path("laughs.xlsx"), book));
    EXPECT_THROW(workbook.first_sheet_rows(5), std::runtime_error);

    std::string deep;
    // The 100000 runs are opened and not closed, so the part is malformed as well. Checking the
    // message proves that the depth limit stopped the parse, not the mismatched tags at the end.
    for (int i = 0; i < 100000; ++i)
        deep += "<w:r>";
    Parts nested = document_package("<w:p>" + deep + "</w:p>");
    try {
        tavrel::ParagraphCollector texts;
        DocumentReader(write_zip(dir.path("deep.docx"), nested), texts);
        ADD_FAILURE() << "a deeply nested document was read";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("nested too deeply"), std::string::npos) << failure.what();
    }
}
