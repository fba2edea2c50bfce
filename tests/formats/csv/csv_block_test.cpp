/*
 * Checks the CSV entries that describe_file reports: the column count and the header row, both
 * from the first record. The second test uses oversized records to show how far into the file the
 * reading goes.
 */
#include "engine/engine.h"
#include "support/block_entries.h"
#include "support/temp_dir.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(CsvBlock, DescribesTheFirstRecord)
{
    std::string wide;
    // Builds c0 to c24. The case below expects the full count of 25, but a header row that stops
    // after 20 names, at c19.
    for (int i = 0; i < 25; ++i)
        wide += (i ? ",c" : "c") + std::to_string(i);
    struct Case {
        std::string bytes;
        Entries want;
    };
    // An empty file gives no entries, while a blank first line is a record with 0 columns. The
    // invalid byte \xe9 is dropped from the header.
    const Case cases[] = {
        {"a,b,c", {{"CSV:ColumnCount", "3"}, {"CSV:HeaderRow", "a, b, c"}}},
        {"", {}},
        {"\na,b\n", {{"CSV:ColumnCount", "0"}, {"CSV:HeaderRow", ""}}},
        {"\"last, first\",\"say \"\"x\"\"\"\r\n1,2\r\n",
         {{"CSV:ColumnCount", "2"}, {"CSV:HeaderRow", "last, first, say \"x\""}}},
        {wide + "\n",
         {{"CSV:ColumnCount", "25"},
          {"CSV:HeaderRow", "c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, "
                            "c16, c17, c18, c19"}}},
        {"n\xe9v,x\n", {{"CSV:ColumnCount", "2"}, {"CSV:HeaderRow", "nv, x"}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto tags = tavrel::describe_file(dir.write("table.csv", c.bytes));
        EXPECT_EQ(entries_of(tags, "CSV"), c.want) << c.bytes;
    }
}

TEST(CsvBlock, ReadsNoFurtherThanTheFifthRecord)
{
    TempDir dir;
    // The sixth record is larger than the reader's limit; it is never read.
    const std::string text = "h1,h2\n1\n2\n3\n4\n\"" + std::string(17 * 1024 * 1024, 'x');
    EXPECT_EQ(entries_of(tavrel::describe_file(dir.write("five.csv", text)), "CSV"),
              (Entries{{"CSV:ColumnCount", "2"}, {"CSV:HeaderRow", "h1, h2"}}));
    // Here the oversized record is the fourth, within the five that are read, so the error
    // replaces the column entries although the first record was sound.
    const std::string fourth = "h1,h2\n1\n2\n\"" + std::string(17 * 1024 * 1024, 'x');
    EXPECT_EQ(entries_of(tavrel::describe_file(dir.write("four.csv", fourth)), "CSV"),
              (Entries{{"ParserError:CSV", "CSV record starting at line 4 is larger than 16 MiB"}}));
}
