/*
 * Checks the verdict of run_integrity_engine() on workbooks and documents that are sound, damaged
 * or have no check. outcome() reduces each report to its status and one line of detail, which the
 * tests compare. Damage is made at three levels: parts left out of the package, XML cut short
 * inside a sound zip, and bytes changed in the finished archive, where the checksum or
 * decompression has to catch it.
 */
#include "integrity/integrity.h"

#include "support/ooxml_fixture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace ooxml_fixture;

namespace {

// Picks the detail in a fixed order: the structure analysis if the report has one, otherwise the
// error message, otherwise an empty string. An absent tag comes back from find() as a null
// pointer, so each one is tested before it is read.
std::pair<std::string, std::string> outcome(const tavrel::TagMap& report)
{
    const std::string* status = report.find("Scan:Status");
    const std::string* analysis = report.find("Analysis:Structure Matrix");
    const std::string* error = report.find("Scan:ErrorMessage");
    return {status ? *status : "", analysis ? *analysis : error ? *error : ""};
}

}  // namespace

TEST(WorkbookCheck, SoundAndDamagedWorkbooks)
{
    TempDir dir;
    const auto sound = write_zip(dir.path("book.xlsm"), workbook_package({{"Data"}, {"Chart1", true}}));
    EXPECT_EQ(outcome(tavrel::run_integrity_engine(sound)),
              (std::pair<std::string, std::string>{"HEALTHY ✅", "OpenXML ZIP container intact."}));

    // Removes just the main part, so the package relationships still point at it and the error can
    // name it.
    Parts no_main = workbook_package({{"Data"}});
    std::erase_if(no_main, [](const auto& part) { return part.first == "xl/workbook.xml"; });
    EXPECT_EQ(outcome(tavrel::run_integrity_engine(write_zip(dir.path("hollow.xlsx"), no_main))),
              (std::pair<std::string, std::string>{"CORRUPT ❌",
                                                   "The package's main document part xl/workbook.xml is missing"}));
    EXPECT_EQ(outcome(tavrel::run_integrity_engine(write_zip(dir.path("plain.xltx"), {{"a.txt", "a"}}))).first,
              "CORRUPT ❌");
    // Templates with macros have no check.
    EXPECT_EQ(outcome(tavrel::run_integrity_engine(write_zip(dir.path("t.xltm"), workbook_package({{"S"}})))).first,
              "UNSUPPORTED FORMAT 🔍");
}

TEST(DocumentCheck, SoundAndDamagedDocumentsAndTheFlag)
{
    TempDir dir;
    const auto sound = write_zip(dir.path("letter.docx"), document_package(paragraph({"Hi"}) + FINAL_SECTION));
    EXPECT_EQ(outcome(tavrel::run_integrity_engine(sound)),
              (std::pair<std::string, std::string>{"HEALTHY ✅", "DOCX OOXML container structure valid."}));
    // The same sound file loses its check when the second availability member is set, so the
    // status is unsupported and not corrupt.
    EXPECT_EQ(outcome(tavrel::run_integrity_engine(sound, {false, true})).first, "UNSUPPORTED FORMAT 🔍");

    Parts truncated = document_package(paragraph({"Hi"}));
    // Index 2 is word/document.xml in the list that document_package() returns. It is halved
    // before zipping, so its checksum fits the shortened text and only parsing can find the
    // damage.
    truncated[2].second.resize(truncated[2].second.size() / 2);
    EXPECT_EQ(outcome(tavrel::run_integrity_engine(write_zip(dir.path("cut.docm"), truncated))).first, "CORRUPT ❌");

    // Damaged compressed bytes inside the main part: libzip's own error.
    std::string body;
    // Two hundred differing paragraphs make the compressed data long enough for the bytes inverted
    // below to fall inside it.
    for (int i = 0; i < 200; ++i)
        body += paragraph({"paragraph " + std::to_string(i) + " with some words to compress"});
    const auto whole = write_zip(dir.path("whole.docx"), document_package(body));
    std::ifstream in(whole, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // The local header's copy of the name comes before the one in the central directory, so the
    // first match is near the member's data.
    const auto member = bytes.find("word/document.xml");
    ASSERT_NE(member, std::string::npos);
    // Inverts 60 bytes, starting 200 past the beginning of the name and so beyond the header.
    for (std::size_t at = member + 200; at < member + 260; ++at)
        bytes[at] = static_cast<char>(~bytes[at]);
    const auto damaged = outcome(tavrel::run_integrity_engine(dir.write("damaged.docx", bytes)));
    EXPECT_EQ(damaged.first, "CORRUPT ❌");
    // The wording is the library's own, so the test asks only that there is some.
    EXPECT_FALSE(damaged.second.empty());

    EXPECT_EQ(outcome(tavrel::run_integrity_engine(dir.write("fake.docx", "not zip"))),
              (std::pair<std::string, std::string>{"CORRUPT ❌", "Not a zip archive"}));
}

TEST(OfficeChecks, DamageInAPartTheReadersNeverParseIsFound)
{
    // Every part's CRC is tested before the reader's own check: a part such
    // as customXml/item1.xml is never parsed, yet a damaged one is damage.
    TempDir dir;
    const std::string payload = "<item>" + std::string(3000, 'c') + "</item>";
    struct Case {
        const char* name;
        Parts parts;
    };
    Case cases[] = {
        {"letter.docx", document_package(paragraph({"Hi"}) + FINAL_SECTION)},
        {"book.xlsx", workbook_package({{"Data"}})},
    };
    for (Case& c : cases) {
        // The loop variable is a reference because the part is added to the case's own list.
        c.parts.push_back({"customXml/item1.xml", payload});
        const auto path = write_zip(dir.path(c.name), c.parts);
        // Confirms that the extra part is accepted while intact, so the later verdict can come
        // only from the changed byte.
        EXPECT_EQ(outcome(tavrel::run_integrity_engine(path)).first, "HEALTHY ✅") << c.name;
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The same path is rewritten below, so the reading stream is closed first.
        in.close();
        const auto local = bytes.find("customXml/item1.xml");
        ASSERT_NE(local, std::string::npos);
        // Finds the start of the compressed data. In a zip local header the name follows the
        // two-byte extra field length, so bytes[local - 2] is the low byte of that length. The
        // name is 19 bytes long, and the extra field lies between it and the data. Reading one
        // byte is enough while the extra field is shorter than 256 bytes.
        const std::size_t data = local + 19 + static_cast<unsigned char>(bytes[local - 2]);
        // XOR with a nonzero value is certain to change the byte.
        bytes[data + 4] = static_cast<char>(bytes[data + 4] ^ 0x55);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the engine opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(outcome(tavrel::run_integrity_engine(path)),
                  (std::pair<std::string, std::string>{"CORRUPT ❌", "First bad file: customXml/item1.xml"}))
            << c.name;
    }
}
