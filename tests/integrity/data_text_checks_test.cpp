/*
 * Feeds small and very long texts to the engine and pins the exact verdict and message for CSV,
 * JSON, TOML and plain text. Each case is written to a temporary directory under a name whose
 * extension picks the rules, scanned, and reduced to a status and one detail string. The long
 * inputs sit on either side of the reading limits, so moving a limit by one record or character
 * turns a case over.
 */
#include "integrity/integrity.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

struct Result {
    std::string status;
    std::string detail;  // the error message or the structure text
};

// Folds a report into two strings. The error message wins over the structure text, and a row that
// is absent becomes an empty string, so a comparison fails plainly instead of following a null
// pointer.
Result scan(const std::string& path, const tavrel::Availability& flags = {})
{
    const tavrel::TagMap report = tavrel::run_integrity_engine(path, flags);
    const std::string* status = report.find("Scan:Status");
    const std::string* error = report.find("Scan:ErrorMessage");
    const std::string* analysis = report.find("Analysis:Structure Matrix");
    return {status ? *status : "", error ? *error : analysis ? *analysis : ""};
}

// Builds numbered rows and swaps the one at broken_at for the given text; an index outside the
// count breaks nothing. Row i takes 8 bytes plus its digits, so rows 0 to 200 fill 10*9 + 90*10 +
// 101*11 = 2101 bytes. A bad byte after "bad" in row 201 therefore sits at offset 2104.
std::string records(int count, int broken_at, const std::string& broken)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i == broken_at ? broken : "row" + std::to_string(i) + ",\"v\"\n";
    return text;
}

const std::string CSV_OK = "CSV rows parsed — UTF-8 compliant.";
const std::string TEXT_OK = "Plaintext UTF-8 encoding valid.";

}  // namespace

TEST(DataChecks, JudgeEachFormatByItsOwnRules)
{
    // The 99999 letters and the two-byte é make exactly 100000 characters, so the 0xFF behind them
    // is character 100001. Counting bytes instead of characters would stop the reader in the
    // middle of the é.
    const std::string long_text = std::string(99999, 'a') + "\xc3\xa9" + "\xff" + std::string(50000, 'b');
    // 60000 lone CRs and 40000 letters already reach the limit of 100000, which leaves the 0xFF
    // behind the newline unread.
    const std::string crlf_text = std::string(60000, '\r') + std::string(40000, 'x') + "\n\xff";
    struct Case {
        std::string name;
        std::string bytes;
        std::string status;
        std::string detail;
    };
    // Where a hex escape is followed by a letter such as b, the literal is split in two, since the
    // compiler would otherwise take the letter as a further hex digit.
    const Case cases[] = {
        {"t.csv", "a,b,c\n1,2,3\n", "HEALTHY ✅", CSV_OK},
        {"t.csv", "a,\xff" "b\n", "ENCODING ERROR ⚠️",
         "Invalid UTF-8 at byte offset 2: invalid start byte 0xFF"},
        // Only records 0 to 201 are read: a fault in record 250 does not show.
        {"t.csv", records(300, 250, "bad\xc3\n"), "HEALTHY ✅", CSV_OK},
        {"t.csv", records(300, 201, "bad\xc3\n"), "ENCODING ERROR ⚠️",
         "Invalid UTF-8 at byte offset 2104: invalid sequence starting with byte 0xC3"},
        {"t.csv", records(300, 202, "bad\xc3\n"), "HEALTHY ✅", CSV_OK},
        {"t.json", "{\"a\": [1, 2.5, null]}", "HEALTHY ✅", "JSON fully parses without syntax errors."},
        {"t.json", "[123456789012345678901234567890]", "HEALTHY ✅",
         "JSON fully parses without syntax errors."},
        {"t.json", "{\"a\": \"\xff\"}", "SYNTAX ERROR ❌",
         "Invalid UTF-8 at byte offset 7: invalid start byte 0xFF"},
        {"t.json", "\xef\xbb\xbf{}", "SYNTAX ERROR ❌",
         "JSON syntax error at line 1, column 1: unexpected character U+FEFF (byte-order mark), "
         "expected a value"},
        {"t.json", "{\"a\" 1}", "SYNTAX ERROR ❌",
         "JSON syntax error at line 1, column 6: unexpected character '1', expected ':' after a "
         "member name"},
        {"t.toml", "a = 1\n[b]\nc = 2\n", "HEALTHY ✅", "TOML parsed without errors."},
        {"t.toml", "a = \"\xc3\x28\"\n", "SYNTAX ERROR ❌",
         "Invalid UTF-8 at byte offset 5: invalid sequence starting with byte 0xC3"},
        {"t.toml", "a = [1,\n", "SYNTAX ERROR ❌",
         "Error while parsing array: encountered end-of-file (line 1, column 9)"},
        {"t.txt", "plain\r\ntext\n", "HEALTHY ✅", TEXT_OK},
        {"t.txt", "caf\xe9\n", "ENCODING ERROR ⚠️", "Invalid UTF-8 at byte offset 3: invalid sequence starting with byte 0xE9"},
        {"t.log", "cut at the end \xe2\x82", "ENCODING ERROR ⚠️",
         "Invalid UTF-8 at byte offset 15: truncated sequence at end of data starting with byte 0xE2"},
        // The fault lies after the 100000th character, so it is never decoded.
        {"t.txt", long_text, "HEALTHY ✅", TEXT_OK},
        // CR LF pairs and lone CRs count one character each.
        {"t.txt", crlf_text, "HEALTHY ✅", TEXT_OK},
        {"t.txt", std::string(99999, 'a') + "\xff", "ENCODING ERROR ⚠️",
         "Invalid UTF-8 at byte offset 99999: invalid start byte 0xFF"},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>é</text></svg>", "HEALTHY ✅",
         TEXT_OK},
        {"drawing.svg", "<svg>\xc0\xaf</svg>", "ENCODING ERROR ⚠️",
         "Invalid UTF-8 at byte offset 5: invalid start byte 0xC0"},
        {"Makefile.CFG", "x = 1\n", "HEALTHY ✅", TEXT_OK},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const Result got = scan(dir.write(c.name, c.bytes));
        // Only the first 40 bytes go into a failure message, because some inputs run to 150000.
        EXPECT_EQ(got.status, c.status) << c.name << ": " << c.bytes.substr(0, 40);
        EXPECT_EQ(got.detail, c.detail) << c.name << ": " << c.bytes.substr(0, 40);
    }
}

TEST(DataChecks, ReportShapesFollowTheScanFrame)
{
    TempDir dir;
    const tavrel::TagMap healthy = tavrel::run_integrity_engine(dir.write("ok.json", "[]"));
    std::vector<std::string> keys;
    for (const auto& entry : healthy)
        keys.push_back(entry.first);
    // The comparison covers order as well as presence: evidence and coverage come after the
    // analysis, and a sound file has no error row.
    EXPECT_EQ(keys, (std::vector<std::string>{"System:Readability", "System:File Size Validation",
                                              "Scan:Status", "Analysis:Structure Matrix", "Scan:Evidence",
                                              "Scan:Coverage"}));
}

TEST(DataChecks, TomlWithoutItsParserIsUnsupported)
{
    TempDir dir;
    tavrel::Availability flags;
    // The same kind of content is healthy while the flag is on, so the verdict here comes from the
    // flag alone.
    flags.has_toml = false;
    EXPECT_EQ(scan(dir.write("c.toml", "a = 1\n"), flags).status, "UNSUPPORTED FORMAT 🔍");
}
