/*
 * Pins the exact text that raw_json_text builds from a TagMap, comparing whole strings so that
 * indentation, commas, entry order and escapes all count.
 */
#include "inspector/raw_json.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace {

tavrel::TagMap tags_of(std::initializer_list<std::pair<std::string, std::string>> entries)
{
    // Calls set() in list order, which the entry-order test depends on.
    tavrel::TagMap tags;
    for (const auto& [key, value] : entries)
        tags.set(key, value);
    return tags;
}

TEST(RawJson, EmptyMapGivesNoTextAtAll)
{
    EXPECT_EQ(tavrel::raw_json_text({}), "");
}

TEST(RawJson, OneLinePerEntryInMapOrderWithoutTrailingLineFeed)
{
    // The two File entries are kept apart, so output that grouped keys by prefix would fail.
    const auto tags = tags_of({{"File:FileName", "a.txt"}, {"Codec:Format", "UTF-8"},
                               {"File:FileSize", "3 B"}});
    EXPECT_EQ(tavrel::raw_json_text(tags),
              "{\n"
              "    \"File:FileName\": \"a.txt\",\n"
              "    \"Codec:Format\": \"UTF-8\",\n"
              "    \"File:FileSize\": \"3 B\"\n"
              "}");
    EXPECT_EQ(tavrel::raw_json_text(tags_of({{"k", "v"}})), "{\n    \"k\": \"v\"\n}");
}

TEST(RawJson, EscapesQuotesBackslashesAndControlsOnly)
{
    // The length 8 keeps the embedded NUL: three letters, NUL, three letters, 0x1f. Built from the
    // pointer alone, the string would end after "nul". Non-ASCII text is expected to pass through
    // unescaped.
    const std::pair<std::string, std::string> cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
        {"\x1b[0m", R"("\u001b[0m")"},
        {std::string("nul\0one\x1f", 8), R"("nul\u0000one\u001f")"},
        {"a/b\x7f", "\"a/b\x7f\""},  // slash and DEL stay
        {"caf\u00e9 \U0001F3AC", "\"caf\u00e9 \U0001F3AC\""},
    };
    for (const auto& [value, json] : cases)
        EXPECT_EQ(tavrel::raw_json_text(tags_of({{"K", value}})), "{\n    \"K\": " + json + "\n}")
            << json;
    // Keys get the same escapes as values.
    EXPECT_EQ(tavrel::raw_json_text(tags_of({{"A:\"q\"", ""}})), "{\n    \"A:\\\"q\\\"\": \"\"\n}");
}

}  // namespace
