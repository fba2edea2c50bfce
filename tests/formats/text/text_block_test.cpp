/*
 * Checks the counts the text block reports for small inputs, and its error when the path cannot be
 * read as a file.
 */
#include "engine/engine.h"
#include "support/block_entries.h"
#include "support/temp_dir.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(TextBlock, CountsLinesWordsAndCharacters)
{
    struct Case {
        std::string bytes;
        std::string lines, words, chars;
    };
    // CRLF counts as one character, so the third case has 4. A form feed ends a line; \x1f only
    // parts words. A byte order mark counts as a character: 1 + 7 = 8. The split literal keeps b
    // out of the hex escape.
    const Case cases[] = {
        {"", "0", "0", "0"},
        {"a\nb", "2", "2", "3"},
        {"a\r\nb\r\n", "2", "2", "4"},
        {"a\fb", "2", "2", "3"},
        {"a\x1f" "b", "1", "2", "3"},
        {"caf\xe9 au lait\n", "1", "3", "12"},  // Latin-1: the undecodable byte is dropped
        {"\xef\xbb\xbfone two", "1", "2", "8"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto tags = tavrel::describe_file(dir.write("notes.md", c.bytes));
        EXPECT_EQ(entries_of(tags, "Text"), (Entries{{"Text:LineCount", c.lines},
                                                     {"Text:WordCount", c.words},
                                                     {"Text:CharCount", c.chars},
                                                     {"Text:Encoding", "UTF-8"}}))
            << c.bytes;
    }
}

TEST(TextBlock, FailsOnADirectoryWithTheSystemsMessage)
{
    TempDir dir;
    const std::string folder = dir.path("logs.txt");
    // A directory with a txt name still reaches the text block, where reading it fails.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const auto entries = entries_of(tavrel::describe_file(folder), "Text");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "ParserError:Text");
    EXPECT_FALSE(entries[0].second.empty());
}
