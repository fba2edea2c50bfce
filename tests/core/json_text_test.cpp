/*
 * Checks JSON output of strings and tag maps: what is escaped, what passes through, and the order
 * of members.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>

namespace {

std::string json_quoted(std::string_view text)
{
    std::string out;
    tavrel::append_json_string(out, text);
    return out;
}

}  // namespace

TEST(JsonText, EscapesExactlyTheControlCharactersQuoteAndBackslash)
{
    EXPECT_EQ(json_quoted("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(json_quoted("\n\r\t\b\f"), R"("\n\r\t\b\f")");
    // The length is passed because the text ends in a zero byte, which a plain C string would
    // lose.
    EXPECT_EQ(json_quoted(std::string("\x1b\x01\x1f\x00", 4)), R"("\u001b\u0001\u001f\u0000")");
    EXPECT_EQ(json_quoted("/\x7f"), "\"/\x7f\"");
    EXPECT_EQ(json_quoted("\xC3\xA9\xF0\x9F\x98\x80"), "\"\xC3\xA9\xF0\x9F\x98\x80\"");
}

TEST(JsonText, ReplacesBytesThatAreNotUtf8)
{
    // The literals are split so that the letter b is not read as another hex digit of the escape
    // before it.
    EXPECT_EQ(json_quoted("a\xFF" "b\xC3\xA9"), "\"a\xEF\xBF\xBD" "b\xC3\xA9\"");
}

TEST(JsonText, ObjectKeepsTheMapOrder)
{
    tavrel::TagMap tags;
    // Set in reverse alphabetical order, so a sorting map would fail.
    tags.set("Z:last", "1");
    tags.set("A:first", "two\nlines");
    std::string out;
    tavrel::append_json_object(out, tags);
    EXPECT_EQ(out, R"({"Z:last":"1","A:first":"two\nlines"})");
    out.clear();
    tavrel::append_json_object(out, {});
    EXPECT_EQ(out, "{}");
}
