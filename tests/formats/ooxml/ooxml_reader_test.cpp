/*
 * Checks the two package readers directly, below the metadata blocks and integrity checks built on
 * such files. WorkbookReader is tested for sheet names, part lookup and core properties,
 * DocumentReader for paragraphs and sections. Both open and validate the package in their
 * constructors, so the failure tests only construct a reader and compare the exception text
 * through message_of(). Packages come from the fixture builders, with parts removed, replaced or
 * written by hand to reach each case.
 */
#include "formats/ooxml/document_reader.h"
#include "formats/ooxml/ooxml_package.h"
#include "formats/ooxml/workbook_reader.h"

#include "support/ooxml_fixture.h"
#include "support/temp_dir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace ooxml_fixture;
using tavrel::DocumentReader;
using tavrel::WorkbookReader;
using Strings = std::vector<std::string>;

namespace {

// Turns a failure into a plain string that can be compared. If nothing is thrown, the fixed text
// makes the comparison fail readably instead of passing unnoticed. Exceptions not derived from
// std::exception are not caught here.
std::string message_of(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "(no failure)";
}

}  // namespace

TEST(WorkbookReader, SheetNamesInWorkbookOrderChartAndHiddenIncluded)
{
    TempDir dir;
    // The first flag after a name makes a chart sheet and the second a hidden one; neither may
    // drop out of the list or change its order.
    const auto path = write_zip(dir.path("book.xlsx"),
                                workbook_package({{"Data"}, {"Chart1", true}, {"Hidden", false, true}}));
    const WorkbookReader workbook(path);
    EXPECT_EQ(workbook.sheet_names(), (Strings{"Data", "Chart1", "Hidden"}));
    // A package without a core-properties part is valid and gives an empty result, not an
    // exception.
    EXPECT_FALSE(workbook.core_properties());
}

TEST(WorkbookReader, PartsAreFoundThroughRelationshipsNotFixedNames)
{
    TempDir dir;
    const std::string core = core_properties({{"dc:creator", "Ann"}, {"dc:title", "Budget"}});
    // Main part and core properties under unusual names, sheets beside them.
    const auto path = write_zip(dir.path("odd.xlsx"),
                                workbook_package({{"Only"}}, "content/Book1.xml", &core, "meta/props.xml"));
    const WorkbookReader workbook(path);
    EXPECT_EQ(workbook.sheet_names(), (Strings{"Only"}));
    const auto properties = workbook.core_properties();
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->creator, "Ann");
    EXPECT_EQ(properties->title, "Budget");

    // Absolute targets, targets climbing out of the source's folder, and
    // part names that differ in case from the member names.
    const Parts by_hand{
        {"[Content_Types].xml", content_types()},
        {"_rels/.rels", relationships({{"rId1", OFFICE_DOCUMENT, "/books/main/Book.xml"}})},
        {"books/main/Book.xml", "<workbook " + MAIN_NS + " xmlns:r=\"r\"><sheets><sheet name=\"Up\" r:id=\"a\"/>"
                                "<sheet name=\"Case\" r:id=\"b\"/></sheets></workbook>"},
        {"books/main/_rels/Book.xml.rels",
         relationships({{"a", WORKSHEET, "../shared/./up.xml"}, {"b", WORKSHEET, "Sheets/CASE.XML"}})},
        {"books/shared/up.xml", worksheet("<row><c t=\"inlineStr\"><is><t>up here</t></is></c></row>")},
        {"books/main/sheets/case.xml", worksheet("")},
    };
    const WorkbookReader hand(write_zip(dir.path("hand.xlsx"), by_hand));
    EXPECT_EQ(hand.sheet_names(), (Strings{"Up", "Case"}));
    // Reading the rows proves that the climbing target really leads to the intended part; the
    // names alone come from the workbook part.
    EXPECT_EQ(hand.first_sheet_rows(5), (std::vector<Strings>{{"up here"}}));
}

TEST(WorkbookReader, PackagesWithoutTheirPartsFail)
{
    TempDir dir;
    // Each list is a complete workbook with a single part taken out, so each message can be tied
    // to one cause.
    Parts no_rels = workbook_package({{"Data"}});
    std::erase_if(no_rels, [](const auto& part) { return part.first == "_rels/.rels"; });
    Parts no_main = workbook_package({{"Data"}});
    std::erase_if(no_main, [](const auto& part) { return part.first == "xl/workbook.xml"; });
    Parts no_sheet = workbook_package({{"Data"}});
    std::erase_if(no_sheet, [](const auto& part) { return part.first == "xl/worksheets/sheet1.xml"; });
    const Parts unrelated{{"readme.txt", "just a zip"}};
    Parts no_types = workbook_package({{"Data"}});
    std::erase_if(no_types, [](const auto& part) { return part.first == "[Content_Types].xml"; });
    const Parts broken_xml{{"[Content_Types].xml", content_types()},
                           {"_rels/.rels", relationships({{"rId1", OFFICE_DOCUMENT, "xl/workbook.xml"}})},
                           {"xl/workbook.xml", "<workbook><sheets>"}};

    EXPECT_EQ(message_of([&] { WorkbookReader(write_zip(dir.path("a.xlsx"), no_rels)); }),
              "Not an OOXML package: it has no package relationships (_rels/.rels)");
    EXPECT_EQ(message_of([&] { WorkbookReader(write_zip(dir.path("b.xlsx"), no_main)); }),
              "The package's main document part xl/workbook.xml is missing");
    // The absent sheet is reported on construction, before any rows are asked for, and the message
    // gives both the sheet name and the resolved part.
    EXPECT_EQ(message_of([&] { WorkbookReader(write_zip(dir.path("c.xlsx"), no_sheet)); }),
              "Sheet \"Data\": part xl/worksheets/sheet1.xml is missing");
    // This zip has neither relationships nor content types, so the message also fixes the order of
    // the checks: relationships come first.
    EXPECT_EQ(message_of([&] { WorkbookReader(write_zip(dir.path("d.xlsx"), unrelated)); }),
              "Not an OOXML package: it has no package relationships (_rels/.rels)");
    EXPECT_NE(message_of([&] { WorkbookReader(write_zip(dir.path("e.xlsx"), broken_xml)); }).find("xl/workbook.xml: "),
              std::string::npos);
    EXPECT_EQ(message_of([&] { WorkbookReader(dir.write("f.xlsx", "not a zip at all")); }), "Not a zip archive");
    EXPECT_EQ(message_of([&] { WorkbookReader(write_zip(dir.path("g.xlsx"), no_types)); }),
              "Not an OOXML package: it has no content types ([Content_Types].xml)");
}

TEST(WorkbookReader, ADocumentIsNotAWorkbook)
{
    TempDir dir;
    const auto path = write_zip(dir.path("letter.xlsx"), document_package(paragraph({"Hi"})));
    // The braces matter. With parentheses around the single name, the statement would declare a
    // new variable called path instead of constructing a reader from the outer one.
    EXPECT_EQ(message_of([&] { WorkbookReader{path}; }),
              "The package's main part word/document.xml is not a workbook");
}

TEST(CoreProperties, TheTenPropertiesAsWrittenAndEntitiesNeverExpand)
{
    TempDir dir;
    // The reader hands values over as text, and turning dates into their display form happens
    // elsewhere. So the zone and the fraction stay as written, and the padding and the line break
    // are kept. Only the predefined entity &amp; is decoded.
    const std::string core = core_properties({
        {"dc:creator", "Ann &amp; Bo"}, {"cp:lastModifiedBy", "Cy"}, {"dcterms:created", "2024-03-05T14:07:09Z"},
        {"dcterms:modified", "2024-03-06T01:02:03.5+02:00"}, {"dc:title", ""}, {"dc:subject", "  padded  "},
        {"dc:description", "Line one\nline two"}, {"cp:keywords", "a, b"}, {"cp:category", "Finance"},
        {"cp:revision", "7"}});
    const WorkbookReader workbook(write_zip(dir.path("props.xlsx"), workbook_package({{"S"}}, "xl/workbook.xml", &core)));
    const auto p = workbook.core_properties();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->creator, "Ann & Bo");
    EXPECT_EQ(p->last_modified_by, "Cy");
    EXPECT_EQ(p->created, "2024-03-05T14:07:09Z");
    EXPECT_EQ(p->modified, "2024-03-06T01:02:03.5+02:00");
    EXPECT_EQ(p->title, "");
    EXPECT_EQ(p->subject, "  padded  ");
    EXPECT_EQ(p->description, "Line one\nline two");
    EXPECT_EQ(p->keywords, "a, b");
    EXPECT_EQ(p->category, "Finance");
    EXPECT_EQ(p->revision, "7");

    // A billion-laughs core part: ten levels of ten-fold entities.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE cp:coreProperties [<!ENTITY lol0 \"lol\">";
    // Each level refers ten times to the one below, so full expansion of lol9 would give 10^9
    // copies of "lol", about three billion characters from a part of well under a kilobyte or so
    // of declarations.
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += "&lol" + std::to_string(level - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:creator>&lol9;</dc:creator></cp:coreProperties>";
    const WorkbookReader bomb(write_zip(dir.path("bomb.xlsx"), workbook_package({{"S"}}, "xl/workbook.xml", &laughs)));
    // A steady clock cannot jump with the system time. The limit is generous, meant to tell a read
    // that skips expansion from one that attempts it, not to measure speed.
    const auto start = std::chrono::steady_clock::now();
    const auto unexpanded = bomb.core_properties();
    // The declaration itself is tolerated in this part, unlike in the streamed document and sheet
    // parts, where it is refused.
    ASSERT_TRUE(unexpanded);
    EXPECT_EQ(unexpanded->creator, "&lol9;");  // left as written, not expanded
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(DocumentReader, BodyParagraphsWithTheirRunText)
{
    TempDir dir;
    // Six paragraphs count. The w:tab inside w:tabs only defines a tab stop and adds no character,
    // while those in the runs do. The fifth gives "link", "new" and "1", then a newline for w:br,
    // "next", and another newline for w:cr. The last holds the same text box twice, as choice and
    // fallback, and must give neither copy, only "anchor".
    const std::string body =
        paragraph({"Hello ", "world"}) + "<w:p/>" + paragraph({"   "}) +
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
        "<w:r><w:t>one</w:t><w:tab/><w:t>two</w:t></w:r><w:r><w:tab/><w:t>three</w:t></w:r></w:p>"
        // hyperlink runs count, deleted text and field instructions do not, breaks are newlines
        "<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>link</w:t></w:r></w:hyperlink>"
        "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins><w:r><w:t>new</w:t></w:r></w:ins>"
        "<w:r><w:instrText> PAGE </w:instrText><w:t>1</w:t><w:br/><w:t>next</w:t><w:cr/></w:r></w:p>"
        // a table's paragraphs and a text box's are not body paragraphs
        "<w:tbl><w:tr><w:tc>" + paragraph({"in a cell"}) + "</w:tc></w:tr></w:tbl>"
        "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>" +
        paragraph({"boxed"}) + "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" +
        paragraph({"boxed"}) + "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent><w:t>anchor</w:t></w:r></w:p>" +
        FINAL_SECTION;
    // The reader delivers each paragraph's text to this collector and keeps only the counts
    // itself, so both are checked.
    tavrel::ParagraphCollector texts;
    const DocumentReader document(write_zip(dir.path("text.docx"), document_package(body)), texts);
    EXPECT_EQ(document.paragraph_count(), 6u);
    EXPECT_EQ(texts.paragraphs,
              (Strings{"Hello world", "", "   ", "one\ttwo\tthree", "linknew1\nnext\n", "anchor"}));
    EXPECT_EQ(document.section_count(), 1u);
}

TEST(DocumentReader, SectionsAreTheBodysSectionRecords)
{
    TempDir dir;
    const std::string brk = "<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>end of part</w:t></w:r></w:p>";
    // Section records inside tables do not count; neither does a body without one.
    const std::string body = paragraph({"a"}) + brk + paragraph({"b"}) + brk +
                             "<w:tbl><w:tr><w:tc><w:p><w:pPr><w:sectPr/></w:pPr></w:p></w:tc></w:tr></w:tbl>" +
                             FINAL_SECTION;
    tavrel::ParagraphCollector texts;
    EXPECT_EQ(DocumentReader(write_zip(dir.path("three.docx"), document_package(body)), texts).section_count(), 3u);
    EXPECT_EQ(DocumentReader(write_zip(dir.path("none.docx"), document_package(paragraph({"a"}))), texts).section_count(), 0u);
}

TEST(DocumentReader, AWorkbookIsNotADocument)
{
    TempDir dir;
    // A workbook under a document's extension: the kind is judged by the main part, not by the
    // file name.
    const auto path = write_zip(dir.path("book.docx"), workbook_package({{"Data"}}));
    tavrel::ParagraphCollector texts;
    EXPECT_EQ(message_of([&] { DocumentReader(path, texts); }),
              "The package's main part xl/workbook.xml is not a word-processing document");
}
