// One reading context per file: the metadata engine and the integrity scan
// give the same reports through it, in either order, as each does alone.

#include "core/file_context.h"
#include "engine/engine.h"
#include "integrity/integrity.h"

#include "support/ooxml_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace ooxml_fixture;

namespace {

// Gives a marker for a missing key instead of a null pointer, so a lost row shows up as a readable
// mismatch and absence itself can be compared, as the last lines of the test do.
std::string value_of(const tavrel::TagMap& tags, const std::string& key)
{
    for (const auto& [k, v] : tags)
        if (k == key)
            return v;
    return "(absent)";
}

}  // namespace

TEST(SharedReading, EngineAndScanGiveTheSameReportsAloneAndTogether)
{
    TempDir dir;
    const std::string long_ascii(150000, 'a');
    const std::string core = core_properties({{"dc:creator", "Ann"}});
    // Relies on document_package placing the core properties last: back() is the part whose XML is
    // then replaced by an unclosed element, while the document body stays intact.
    Parts broken_core = document_package(paragraph({"one two"}), &core);
    broken_core.back().second = "<cp:coreProperties><unclosed>";
    // The files are chosen for where reading can go wrong: invalid bytes early, late or after a
    // syntax error, sequences cut at the end, a byte order mark, mixed line ends, and packages
    // with one broken part.
    const std::vector<std::string> files = {
        dir.write("object.json", "{\"a\": 1, \"b\": [1, 2], \"a\": 3}\r\n"),
        dir.write("syntax.json", "{\"a\": 1,}"),
        dir.write("latin1.json", "{\"caf\xE9\": 1}"),
        dir.write("syntax_then_latin1.json", "{,} \"\xE9\""),
        dir.write("bom.json", "\xEF\xBB\xBF{}"),
        dir.write("cut.json", "[\"\xE2\x82"),
        dir.write("ok.toml", "a = 1\n[t]\nb = 2\n"),
        dir.write("latin1.toml", "a = \"caf\xE9\"\n"),
        dir.write("syntax.toml", "a = \n"),
        dir.write("ok.txt", "one two\r\nthree\rfour\n"),
        dir.write("latin1.txt", "caf\xE9 au lait"),
        dir.write("late_latin1.txt", long_ascii + "\xE9"),
        dir.write("cut.txt", "ab\xF0\x9F\x98"),
        dir.write("drawing.svg", "<svg/>\xFF"),
        write_zip(dir.path("text.docx"), document_package(paragraph({"Hello world"}) + "<w:p/>" + FINAL_SECTION, &core)),
        write_zip(dir.path("broken_core.docx"), broken_core),
        write_zip(dir.path("broken_body.docx"), document_package("<w:p>")),
    };
    for (const std::string& path : files) {
        // These two come from separate readings by path and are the reference for both orders
        // below.
        const tavrel::TagMap metadata = tavrel::describe_file(path);
        const tavrel::TagMap integrity = tavrel::run_integrity_engine(path);
        {
            // Each order gets its own context in its own scope. With a single one, the second
            // order would find everything already read by the first and prove nothing.
            tavrel::FileContext file(path);
            EXPECT_EQ(tavrel::describe_file(file), metadata) << path;
            EXPECT_EQ(tavrel::run_integrity_engine(file), integrity) << path;
        }
        {
            tavrel::FileContext file(path);
            EXPECT_EQ(tavrel::run_integrity_engine(file), integrity) << path;
            EXPECT_EQ(tavrel::describe_file(file), metadata) << path;
        }
    }

    // What each of them holds: a file that is not UTF-8 is still parsed
    // leniently by the block, and its decoding fault is the check's verdict
    // wherever it lies, before any syntax error.
    const auto meta = [&](const char* name) { return tavrel::describe_file(dir.path(name)); };
    const auto scan = [&](const char* name) { return tavrel::run_integrity_engine(dir.path(name)); };
    EXPECT_EQ(value_of(meta("latin1.json"), "JSON:KeyNames"), "caf");
    // Offsets count bytes from zero: the brace, the quote and "caf" take 0 to 4, so the lone 0xE9
    // is at 5.
    EXPECT_EQ(value_of(scan("latin1.json"), "Scan:ErrorMessage"),
              "Invalid UTF-8 at byte offset 5: invalid sequence starting with byte 0xE9");
    // The same file gives each reader a different fault: the metadata stops at the comma in column
    // 2, while the scan reports the bad byte that comes after it.
    EXPECT_EQ(value_of(meta("syntax_then_latin1.json"), "ParserError:JSON"),
              "JSON syntax error at line 1, column 2: unexpected character ',', expected a member name");
    EXPECT_EQ(value_of(scan("syntax_then_latin1.json"), "Scan:ErrorMessage"),
              "Invalid UTF-8 at byte offset 5: invalid sequence starting with byte 0xE9");
    // The name "a" occurs twice in the object and is counted once, beside "b".
    EXPECT_EQ(value_of(meta("object.json"), "JSON:TopLevelKeys"), "2");
    EXPECT_EQ(value_of(meta("ok.toml"), "TOML:SectionNames"), "a, t");
    EXPECT_EQ(value_of(scan("latin1.toml"), "Scan:Status"), "SYNTAX ERROR \u274C");
    // CR LF, a lone CR and a lone LF each end one line, and nothing follows the last of them,
    // which makes 3.
    EXPECT_EQ(value_of(meta("ok.txt"), "Text:LineCount"), "3");
    EXPECT_EQ(value_of(scan("late_latin1.txt"), "Scan:Status"), "HEALTHY \u2705");
    // The invalid byte after the 150000 letters adds nothing to the count.
    EXPECT_EQ(value_of(meta("late_latin1.txt"), "Text:CharCount"), "150000");
    // 0xF0 opens a four-byte sequence of which three bytes are there; the offset is that of its
    // first byte, after "ab".
    EXPECT_EQ(value_of(scan("cut.txt"), "Scan:ErrorMessage"),
              "Invalid UTF-8 at byte offset 2: truncated sequence at end of data starting with byte 0xF0");
    EXPECT_EQ(value_of(meta("text.docx"), "DOCX:Author"), "Ann");
    // The empty <w:p/> counts as a paragraph beside "Hello world".
    EXPECT_EQ(value_of(meta("text.docx"), "DOCX:ParagraphCount"), "2");
    EXPECT_EQ(value_of(scan("broken_core.docx"), "Scan:Status"), "HEALTHY \u2705");
    EXPECT_NE(value_of(meta("broken_core.docx"), "ParserError:DOCX"), "(absent)");
    // The fault in the core properties costs the metadata its paragraph count too, though the body
    // is intact and the scan calls the file healthy.
    EXPECT_EQ(value_of(meta("broken_core.docx"), "DOCX:ParagraphCount"), "(absent)");
}
