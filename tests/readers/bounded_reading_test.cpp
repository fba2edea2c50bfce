// Limits of the readers' own making: each refuses a file just over it with
// its message and reads one just under it.

#include "core/file_context.h"
#include "formats/ooxml/document_reader.h"
#include "formats/json/json_parser.h"
#include "formats/toml/toml_document.h"
#include "formats/ooxml/workbook_reader.h"
#include "readers/xml_part_stream.h"

#include "support/ooxml_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ooxml_fixture;

namespace {

// Gives success and failure the same type, so one string comparison covers both and an unexpected
// message shows up in the test output. Something thrown that is not a std::exception passes
// through and fails the test.
template <class Work>
std::string message_of(Work&& work)
{
    try {
        work();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "(no failure)";
}

// Within one read chunk of the budget; the stream checks between chunks.
constexpr std::size_t SLACK = 128 * 1024;

}  // namespace

// The budget applies to one unfinished token and not to the whole part, so a single long run of
// characters has to be refused before it is collected in memory.
TEST(XmlTokenBudget, ALongTokenIsRefusedWhateverItsKind)
{
    TempDir dir;
    const std::string budget_message =
        "word/document.xml: more than 16 MiB of XML without a complete token (line 1)";
    struct Case {
        const char* name;
        std::string head, filler_unit, tail;
    };
    // The filler sits between elements, inside element text and inside an attribute value, since
    // each of these is an unfinished token in a different state of the parser. With the filler
    // under the budget, each body holds exactly one paragraph, which the count below relies on.
    const Case cases[] = {
        {"whitespace", "", " ", paragraph({"x"})},
        {"text", "<w:p><w:r><w:t>", "a", "</w:t></w:r></w:p>"},
        {"attribute", "<w:p w:x=\"", "a", "\"/>"},
    };
    for (const Case& c : cases) {
        for (const bool over : {false, true}) {
            // The size keeps a distance to the budget on both sides, because the check runs
            // between read chunks and the exact byte at which it strikes is not fixed.
            const std::size_t size = over ? tavrel::XML_TOKEN_BUDGET_BYTES + SLACK
                                          : tavrel::XML_TOKEN_BUDGET_BYTES - SLACK;
            std::string filler;
            for (std::size_t i = 0; i < size; ++i)
                filler += c.filler_unit;
            const auto path = write_zip(dir.path(std::string(c.name) + (over ? "-over" : "-under") + ".docx"),
                                        document_package(c.head + filler + c.tail));
            tavrel::FileContext file(path);
            const std::string message = message_of([&] { tavrel::shared_document(file); });
            if (over) {
                EXPECT_EQ(message, budget_message) << c.name;
            } else {
                EXPECT_EQ(message, "(no failure)") << c.name;
                EXPECT_EQ(tavrel::shared_document(file).paragraph_count, 1u) << c.name;
            }
        }
    }
    // The sheet rows read through the same stream.
    for (const bool over : {false, true}) {
        const std::size_t size = over ? tavrel::XML_TOKEN_BUDGET_BYTES + SLACK : tavrel::XML_TOKEN_BUDGET_BYTES - SLACK;
        // The long token is the text of one cell, made of spaces alone. The length check below
        // thus also shows that white space in a cell is not trimmed.
        const std::string data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(size, ' ') +
                                 "</t></is></c></row>";
        // The reader is built outside message_of, so opening the workbook must succeed even with
        // the oversized sheet. The refusal belongs to reading the rows.
        const tavrel::WorkbookReader book(write_zip(dir.path(over ? "over.xlsx" : "under.xlsx"),
                                                    workbook_package({{"S", false, false, worksheet(data)}})));
        if (over) {
            EXPECT_EQ(message_of([&] { book.first_sheet_rows(5); }),
                      "xl/worksheets/sheet1.xml: more than 16 MiB of XML without a complete token (line 1)");
        } else {
            const auto rows = book.first_sheet_rows(5);
            ASSERT_EQ(rows.size(), 1u);
            ASSERT_EQ(rows[0].size(), 1u);
            EXPECT_EQ(rows[0][0].size(), size);
        }
    }
}

// The counts cover the whole document while the kept text stops at the preview's limit, so reading
// must go on after the text is full.
TEST(DocumentDigest, CountsEveryParagraphAndKeepsOnlyThePreviewsCharacters)
{
    TempDir dir;
    // Empty paragraphs in bulk, then two long ones of two-byte characters,
    // a blank one between them, and one more after the cut.
    std::string body;
    for (int i = 0; i < 100000; ++i)
        body += "<w:p/>";
    std::string e_acute;
    for (int i = 0; i < 20000; ++i)
        e_acute += "\xC3\xA9";
    // The first long paragraph is split into two runs at byte 20000, which is a character border
    // because each character has two bytes. The runs must join into one word. With the second long
    // paragraph and "after the cut" that makes 1 + 1 + 3 = 5 words, and the four paragraphs here
    // bring the count to 100004.
    body += paragraph({e_acute.substr(0, 20000), e_acute.substr(20000)}) + paragraph({" \t "}) +
            paragraph({e_acute}) + paragraph({"after the cut"}) + FINAL_SECTION;
    tavrel::FileContext file(write_zip(dir.path("many.docx"), document_package(body)));
    const tavrel::DocumentDigest& digest = tavrel::shared_document(file);
    EXPECT_EQ(digest.paragraph_count, 100004u);
    EXPECT_EQ(digest.section_count, 1u);
    EXPECT_EQ(digest.word_count, 5u);
    // 20000 characters, a line break, 9999 characters: 30000 in all.
    EXPECT_EQ(digest.visible_text, e_acute + "\n" + e_acute.substr(0, 2 * 9999));
    EXPECT_FALSE(digest.core_failure);
}

TEST(JsonDepth, NestingUpToTheLimitParsesOneLevelMoreIsRefused)
{
    const std::size_t depth = tavrel::MAX_JSON_DEPTH;
    const std::string under = std::string(depth, '[') + std::string(depth, ']');
    // The outermost array has one element, the nested array, however deep the nesting goes.
    EXPECT_EQ(tavrel::parse_json_outline(under).array_length, 1u);
    // The fault is placed at the first bracket too many, so its column is the limit plus one.
    const std::string over = std::string(depth + 1, '[') + std::string(depth + 1, ']');
    EXPECT_EQ(message_of([&] { tavrel::parse_json_outline(over); }),
              "JSON syntax error at line 1, column 10000001: nested deeper than 10000000 levels, which is not parsed");
}

// Parsing the text at once gives the reference, and parsing it in small pieces must give the same
// result. An error message carries the line and column, so positions are compared as well.
TEST(JsonPieces, AnyCutOfTheTextGivesTheSameOutlineAndTheSameMessage)
{
    // Valid and faulty texts with escapes, a surrogate pair, two-byte characters, numbers and
    // literals. Short pieces cut through the middle of each of these.
    const std::string_view texts[] = {
        R"({"a":1,"b\u00e9":[true,false,null],"a":{"x":"\ud83d\ude00"},"c":-1.5e3})",
        R"([{"k":"v","k2":"a\"b"},2])",
        "{\n  \"key\": \"value\",\n  \"other\": [1, 2,]\n}",
        "[\"\xC3\xA9\xC3\xA9\xC3\xA9\", 1, nul]",
        "\"unterminated \\u12",
        "\n\n  \"a long string that ends nowhere",
        "[1.5e, 2]",
        "123 456",
        "[\"\\ud800\\u00zz\"]",
    };
    for (const std::string_view text : texts) {
        std::string whole_message, whole_names;
        try {
            const auto whole = tavrel::parse_json_outline(text);
            // Counts and names are put into one string, with a different mark for each list, so a
            // name that lands in the wrong list is noticed. On a failure the string stays empty
            // and the message is compared instead.
            whole_names = std::to_string(whole.root_member_count) + ":" + std::to_string(whole.array_length);
            for (const auto& name : whole.root_member_names)
                whole_names += "|" + name;
            for (const auto& name : whole.first_element_names)
                whole_names += "/" + name;
        } catch (const std::runtime_error& error) {
            whole_message = error.what();
        }
        for (const std::size_t piece : {1, 2, 3, 5}) {
            std::size_t at = 0;
            // A source appends its next piece to the buffer and returns false once nothing is
            // left. The last piece may be shorter, and the position may then pass the end of the
            // text, which is why the check uses >= and not ==.
            const tavrel::JsonSource source = [&](std::string& out) {
                if (at >= text.size())
                    return false;
                out.append(text.substr(at, piece));
                at += piece;
                return true;
            };
            std::string message, names;
            try {
                const auto outline = tavrel::parse_json_outline(source);
                names = std::to_string(outline.root_member_count) + ":" + std::to_string(outline.array_length);
                for (const auto& name : outline.root_member_names)
                    names += "|" + name;
                for (const auto& name : outline.first_element_names)
                    names += "/" + name;
            } catch (const std::runtime_error& error) {
                message = error.what();
            }
            EXPECT_EQ(message, whole_message) << text << " in pieces of " << piece;
            EXPECT_EQ(names, whole_names) << text << " in pieces of " << piece;
        }
    }
}

TEST(TomlSize, AFileOfTheLimitIsParsedOneByteMoreIsRefused)
{
    TempDir dir;
    // The head ends in "#", so the filler that follows is one long comment and "title" stays the
    // sole key.
    const std::string head = "title = \"x\"\n#";
    for (const bool over : {false, true}) {
        const std::size_t size = tavrel::MAX_TOML_BYTES + (over ? 1 : 0);
        // One byte is kept back for the closing line break, so the text has exactly the size
        // wanted. The assertion below guards this sum, as the test is about a single byte.
        std::string text = head + std::string(size - head.size() - 1, 'c') + "\n";
        ASSERT_EQ(text.size(), size);
        tavrel::FileContext file(dir.write(over ? "over.toml" : "under.toml", text));
        const std::string message = message_of([&] { tavrel::shared_toml_keys(file); });
        if (over) {
            EXPECT_EQ(message, "TOML files over 64 MiB are not parsed");
        } else {
            EXPECT_EQ(message, "(no failure)");
            EXPECT_EQ(tavrel::shared_toml_keys(file).names, std::vector<std::string>{"title"});
        }
    }
}

TEST(SheetText, SharedStringsCountWithTheRowsText)
{
    TempDir dir;
    // Each run has 15 MiB, just below the 16 MiB allowed for one XML token. One longer run would
    // be refused by that budget and the limit on the text would not be reached.
    const std::string run = "<r><t>" + std::string(15u << 20, 'a') + "</t></r>";
    for (const int runs : {4, 5}) {  // 60 MiB pass, 75 MiB are past the 64 MiB of text
        std::string item;
        for (int k = 0; k < runs; ++k)
            item += run;
        const std::string shared = "<sst " + MAIN_NS + "><si>" + item + "</si></sst>";
        // The cell holds no text but the index 0 of the shared item, so the sheet itself is tiny
        // and the limit must count what the index leads to.
        const std::string data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
        const tavrel::WorkbookReader book(write_zip(dir.path(std::to_string(runs) + ".xlsx"),
                                                    workbook_package({{"S", false, false, worksheet(data)}},
                                                                     "xl/workbook.xml", nullptr, "", {shared, "", ""})));
        if (runs == 5) {
            EXPECT_EQ(message_of([&] { book.first_sheet_rows(5); }),
                      "xl/sharedStrings.xml: the first rows hold more text than can be shown");
        } else {
            const auto rows = book.first_sheet_rows(5);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].at(0).size(), 60u << 20);
        }
    }
}

TEST(JsonPieces, LinesAndColumnsAreCountedOverTheTextTheWindowDropped)
{
    // Far more than one piece before the fault, lines of two-byte characters.
    std::string text = "[";
    for (int i = 0; i < 100000; ++i)
        text += "\"\xC3\xA9\xC3\xA9\",\n";
    // Columns count characters and not bytes: two spaces, a quote, the two-byte character, a
    // quote, a comma and a space fill columns 1 to 7, so x stands in column 8. Counted in bytes it
    // would be 9.
    text += "  \"\xC3\xA9\", x]";
    EXPECT_EQ(message_of([&] { tavrel::parse_json_outline(text); }),
              "JSON syntax error at line 100001, column 8: unexpected character 'x', expected a value");
    // An unterminated string names its opening quote, however far back.
    const std::string open = "[1,\n \"" + std::string(1 << 20, 'a');
    EXPECT_EQ(message_of([&] { tavrel::parse_json_outline(open); }),
              "JSON syntax error at line 2, column 2: unterminated string");
}

// Names that come again are counted once and keep the place of their first appearance, so five
// members give three names. The long name of 300 KiB must be compared in full and returned uncut.
TEST(JsonNames, RootNamesOfAnySizeAreCountedOnce)
{
    const std::string long_name(300 * 1024, 'n');
    const std::string text = "{\"" + long_name + "\":1,\"b\":2,\"" + long_name + "\":3,\"b\":4,\"c\":5}";
    const auto outline = tavrel::parse_json_outline(text);
    EXPECT_EQ(outline.root_member_count, 3u);
    EXPECT_EQ(outline.root_member_names, (std::vector<std::string>{long_name, "b", "c"}));
}
