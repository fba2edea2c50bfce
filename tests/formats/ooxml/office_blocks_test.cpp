/*
 * Checks the metadata entries that describe_file() reports for workbooks and word-processing
 * documents, including their order and the entry left by a failure. Each test writes a package to
 * a temporary folder, and office_entries() cuts the full description down to the office blocks and
 * parser errors before the comparison. The last test calls count_words() directly, the rule behind
 * the estimated word count.
 */
#include "formats/ooxml/docx_block.h"
#include "engine/engine.h"

#include "support/ooxml_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace ooxml_fixture;
using Entries = std::vector<std::pair<std::string, std::string>>;

namespace {

// The entries of the office blocks and their failures, in order.
Entries office_entries(const std::string& path, const tavrel::Availability& flags = {})
{
    // Keeps the order and any duplicates of the description. The "ParserError:" prefix is matched
    // whatever follows it, so an unexpected failure of another block would also break the
    // comparisons.
    Entries out;
    for (const auto& entry : tavrel::describe_file(path, flags))
        if (entry.first.starts_with("Excel:") || entry.first.starts_with("DOCX:") ||
            entry.first.starts_with("ParserError:"))
            out.push_back(entry);
    return out;
}

}  // namespace

TEST(WorkbookBlock, SheetsThenPresentPropertiesInTableOrder)
{
    TempDir dir;
    // The properties are written in a jumbled order on purpose, since the output order must not
    // follow the XML. The dates show the reformatting: "T" becomes a space, "Z" becomes "+00:00",
    // the fraction .25 is padded to .250000, and a time without a zone gets no offset. The capital
    // letters in the file name's extension must not matter either.
    const std::string core = core_properties({
        {"cp:revision", "3"}, {"dc:title", ""}, {"dcterms:modified", "2024-03-06T08:00:00.25"},
        {"dcterms:created", "2024-03-05T14:07:09Z"}, {"dc:creator", "Ann"}, {"cp:keywords", "q1, plan"}});
    const auto path = write_zip(dir.path("Book.XLSX"),
                                workbook_package({{"Data"}, {"Chart1", true}}, "xl/workbook.xml", &core));
    EXPECT_EQ(office_entries(path), (Entries{{"Excel:SheetCount", "2"},
                                             {"Excel:Worksheets", "Data, Chart1"},
                                             {"Excel:Author/Creator", "Ann"},
                                             {"Excel:Created", "2024-03-05 14:07:09+00:00"},
                                             {"Excel:Modified", "2024-03-06 08:00:00.250000"},
                                             {"Excel:Keywords", "q1, plan"},
                                             {"Excel:Revision", "3"}}));
}

TEST(WorkbookBlock, AllFourKindsWithoutCorePropertiesGiveTheSheetsOnly)
{
    TempDir dir;
    for (const char* name : {"a.xlsx", "b.xlsm", "c.xltx", "d.xltm"}) {
        const auto path = write_zip(dir.path(name), workbook_package({{"Only"}}));
        EXPECT_EQ(office_entries(path), (Entries{{"Excel:SheetCount", "1"}, {"Excel:Worksheets", "Only"}})) << name;
    }
    // A workbook without sheets is no failure: both sheet entries are still reported, with a count
    // of 0.
    const auto empty = write_zip(dir.path("empty.xlsx"), workbook_package({}));
    EXPECT_EQ(office_entries(empty), (Entries{{"Excel:SheetCount", "0"}, {"Excel:Worksheets", ""}}));
}

TEST(WorkbookBlock, FailuresLeaveTheBlocksFailureKey)
{
    TempDir dir;
    EXPECT_EQ(office_entries(dir.write("fake.xlsx", "just text")),
              (Entries{{"ParserError:ExcelMetadata", "Not a zip archive"}}));
    // A core-properties part that does not parse fails after the sheets.
    const std::string broken = "<cp:coreProperties><dc:creator>Ann</dc:creat";
    const auto path = write_zip(dir.path("broken.xlsx"), workbook_package({{"S"}}, "xl/workbook.xml", &broken));
    const auto entries = office_entries(path);
    // The two sheet entries must survive the later failure and come before it; this assertion also
    // guards the indexing below.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"Excel:Worksheets", "S"}));
    EXPECT_EQ(entries[2].first, "ParserError:ExcelMetadata");
    // Only the part name at the front is fixed here, as the rest of the message is the parser's
    // wording.
    EXPECT_TRUE(entries[2].second.starts_with("docProps/core.xml: ")) << entries[2].second;
}

TEST(DocxBlock, PropertiesThenCounts)
{
    TempDir dir;
    const std::string core = core_properties({{"dc:creator", "Ann"}, {"cp:lastModifiedBy", "Bo"},
                                              {"dcterms:created", "2024-03-05T14:07:09"}, {"dc:subject", "Memo"},
                                              {"dcterms:modified", "not a date"}});
    // Four body paragraphs: the greeting, an empty one, one of spaces, and one with tabs. They
    // give 2 + 0 + 0 + 3 = 5 words, as tabs separate words. The table cell adds to neither count.
    const std::string body = paragraph({"Hello world"}) + "<w:p/>" + paragraph({"   "}) +
                             "<w:p><w:r><w:t>one</w:t><w:tab/><w:t>two</w:t><w:tab/><w:t>three</w:t></w:r></w:p>" +
                             "<w:tbl><w:tr><w:tc>" + paragraph({"cell words here"}) + "</w:tc></w:tr></w:tbl>" +
                             FINAL_SECTION;
    const auto path = write_zip(dir.path("four.docx"), document_package(body, &core));
    // "not a date" is passed through unchanged instead of being dropped or failing the block.
    EXPECT_EQ(office_entries(path), (Entries{{"DOCX:Author", "Ann"},
                                             {"DOCX:LastModifiedBy", "Bo"},
                                             {"DOCX:Created", "2024-03-05 14:07:09"},
                                             {"DOCX:Modified", "not a date"},
                                             {"DOCX:Subject", "Memo"},
                                             {"DOCX:ParagraphCount", "4"},
                                             {"DOCX:SectionCount", "1"},
                                             {"DOCX:EstimatedWordCount", "5"}}));
}

TEST(DocxBlock, SectionBreaksFlagAndFailures)
{
    TempDir dir;
    // A section record inside a paragraph's properties ends a section there. Two of these and the
    // final one make three sections, while the two paragraphs hold no words.
    const std::string brk = "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>";
    const auto path = write_zip(dir.path("parts.docm"), document_package(brk + brk + FINAL_SECTION));
    EXPECT_EQ(office_entries(path), (Entries{{"DOCX:ParagraphCount", "2"},
                                             {"DOCX:SectionCount", "3"},
                                             {"DOCX:EstimatedWordCount", "0"}}));
    // With the second availability member set, the document gives no entries at all, not even a
    // failure.
    EXPECT_EQ(office_entries(path, {false, true}), Entries{});
    EXPECT_EQ(office_entries(dir.write("fake.docx", "PK")), (Entries{{"ParserError:DOCX", "Not a zip archive"}}));
}

TEST(DocxBlock, WordsAreRunsBetweenUnicodeWhitespace)
{
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0}, {" \t\n ", 0}, {"one", 1}, {"one\ttwo\nthree", 3}, {"a\u00A0b\u2003c\u3000d", 4},
        {"  lead and trail  ", 3}, {"naïve café", 2}, {"x\u200By", 1},  // a zero-width space is no whitespace
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(tavrel::count_words(text), words) << text;
}
