#include "formats/csv/csv_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using Records = std::vector<std::vector<std::string>>;

Records read_all(const std::string& path, tavrel::Utf8Mode mode = tavrel::Utf8Mode::lenient)
{
    tavrel::CsvReader reader(path, mode);
    Records records;
    std::vector<std::string> fields;
    while (reader.next(fields))
        records.push_back(fields);
    return records;
}

}  // namespace

TEST(CsvReader, ReadsRecordsTheWayPythonsCsvModuleDoes)
{
    struct Case {
        std::string text;
        Records want;
    };
    const Case cases[] = {
        {"", {}},
        {"a,b,c", {{"a", "b", "c"}}},
        {"a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"\na,b\n", {{}, {"a", "b"}}},                       // a blank line has no fields
        {"\n\n", {{}, {}}},
        {"a,\n,\n", {{"a", ""}, {"", ""}}},
        {"\"\"\n", {{""}}},                                  // one empty quoted field
        {"\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}},
        {"\"two\nlines\",x\n", {{"two\nlines", "x"}}},
        {"\"two\r\nlines\"\r\nnext\r", {{"two\nlines"}, {"next"}}},  // after newline translation
        {"a\"b,c\n", {{"a\"b", "c"}}},                       // a quote inside an unquoted field
        {"\"ab\"cd,e\n", {{"abcd", "e"}}},                   // text after the closing quote
        {"\"ab\"c\"d\"\n", {{"abc\"d\""}}},                  // ...which then goes on unquoted
        {" \"a\"\n", {{" \"a\""}}},                          // a quote not at the start is plain
        {"\"open,to\nthe end", {{"open,to\nthe end"}}},       // an unclosed quote ends at the end
        {"x\xff,\xc3\xa9\n", {{"x", "\xc3\xa9"}}},           // lenient drops undecodable bytes
    };
    TempDir dir;
    for (const Case& c : cases)
        EXPECT_EQ(read_all(dir.write("t.csv", c.text)), c.want) << c.text;
}

TEST(CsvReader, ReadsRecordsAcrossChunkBoundaries)
{
    TempDir dir;
    std::string text;
    Records want;
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        text += n + ",\"q\"\"" + n + "\nline\"\r\n";
        want.push_back({n, "q\"" + n + "\nline"});
    }
    EXPECT_EQ(read_all(dir.write("many.csv", text)), want);
}

TEST(CsvReader, StrictDecodingFailsOnlyWhenABadRecordIsReached)
{
    TempDir dir;
    const std::string path = dir.write("bad.csv", "a,b\n\"c\nd\xff\",e\nf\n");
    tavrel::CsvReader reader(path, tavrel::Utf8Mode::strict);
    std::vector<std::string> fields;
    ASSERT_TRUE(reader.next(fields));
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "b"}));
    try {
        reader.next(fields);
        FAIL() << "the second record holds an invalid byte";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid UTF-8 at byte offset 8: invalid start byte 0xFF");
    }
    // A truncated sequence at the very end is a fault too.
    EXPECT_THROW(read_all(dir.write("cut.csv", "a\n\xe2\x82"), tavrel::Utf8Mode::strict),
                 std::runtime_error);
}

TEST(CsvReader, RefusesRecordsBeyondTheLimits)
{
    TempDir dir;
    // An open quote swallows the rest of the file into one field.
    const std::string huge = "ok\n\"" + std::string(tavrel::CsvReader::MAX_RECORD_BYTES + 10, 'x');
    tavrel::CsvReader reader(dir.write("huge.csv", huge), tavrel::Utf8Mode::lenient);
    std::vector<std::string> fields;
    ASSERT_TRUE(reader.next(fields));
    try {
        reader.next(fields);
        FAIL() << "the second record is larger than the limit";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "CSV record starting at line 2 is larger than 16 MiB");
    }
    const std::string commas(tavrel::CsvReader::MAX_FIELDS + 1, ',');
    EXPECT_THROW(read_all(dir.write("commas.csv", commas)), std::runtime_error);
}

TEST(CsvReader, FailsToOpenWhatIsNotAFile)
{
    TempDir dir;
    EXPECT_THROW(tavrel::CsvReader(dir.path("missing.csv"), tavrel::Utf8Mode::lenient),
                 std::exception);
}
