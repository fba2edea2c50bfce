/*
 * Writes JSON text to a temporary file, runs describe_file on it and compares the entries that
 * entries_of picks for "JSON" with the expected outline. One test walks through root types, key
 * lists and syntax errors, the other through input large enough to strain a parser.
 */
#include "engine/engine.h"
#include "support/block_entries.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

TEST(JsonBlock, WritesTheOutlineOfTheRoot)
{
    std::string wide = "{";
    // Builds 25 members, m0 to m24, with a comma before all but the first. The count must say 25
    // while the name list stops after 20, at m19.
    for (int i = 0; i < 25; ++i)
        wide += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":[]";
    wide += "}";
    struct Case {
        std::string bytes;
        Entries want;
    };
    // A repeated name counts once and keeps its first place, so b, a, b gives 2 and "b, a".
    // FirstItemKeys appears only when item 0 is an object, and is empty for {}.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, yet still an
    // integer.
    const Case cases[] = {
        {"{}", {{"JSON:RootType", "object"}, {"JSON:TopLevelKeys", "0"}, {"JSON:KeyNames", ""}}},
        {R"({"b":1,"a":2,"b":3})",
         {{"JSON:RootType", "object"}, {"JSON:TopLevelKeys", "2"}, {"JSON:KeyNames", "b, a"}}},
        {wide,
         {{"JSON:RootType", "object"},
          {"JSON:TopLevelKeys", "25"},
          {"JSON:KeyNames", "m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, "
                            "m16, m17, m18, m19"}}},
        {"[]", {{"JSON:RootType", "array"}, {"JSON:ArrayLength", "0"}}},
        {"[{}]", {{"JSON:RootType", "array"}, {"JSON:ArrayLength", "1"}, {"JSON:FirstItemKeys", ""}}},
        {R"([{"id":1,"name":"x"},{"other":2}])",
         {{"JSON:RootType", "array"}, {"JSON:ArrayLength", "2"}, {"JSON:FirstItemKeys", "id, name"}}},
        {"[1, {\"a\":1}]", {{"JSON:RootType", "array"}, {"JSON:ArrayLength", "2"}}},
        {"\"text\"", {{"JSON:RootType", "string"}}},
        {"18446744073709551616", {{"JSON:RootType", "integer"}}},
        {"2.5e3", {{"JSON:RootType", "float"}}},
        {"false", {{"JSON:RootType", "boolean"}}},
        {"null", {{"JSON:RootType", "null"}}},
        // Undecodable bytes are dropped before parsing, also inside a name.
        {"{\"na\xffme\":\"va\xc0lue\"}",
         {{"JSON:RootType", "object"}, {"JSON:TopLevelKeys", "1"}, {"JSON:KeyNames", "name"}}},
        {"\xef\xbb\xbf{}",
         {{"ParserError:JSON", "JSON syntax error at line 1, column 1: unexpected character U+FEFF "
                               "(byte-order mark), expected a value"}}},
        {"{\"a\":}",
         {{"ParserError:JSON", "JSON syntax error at line 1, column 6: unexpected character '}', "
                               "expected a value"}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto tags = tavrel::describe_file(dir.write("data.json", c.bytes));
        EXPECT_EQ(entries_of(tags, "JSON"), c.want) << c.bytes;
    }
}

TEST(JsonBlock, CopesWithDeepNestingAndHugeNumbers)
{
    TempDir dir;
    // The first item nests 200000 arrays inside the root, a depth at which a parser recursing once
    // per level could exhaust its stack. The trailing 1 makes the expected length 2.
    const std::string deep = "[" + std::string(200000, '[') + std::string(200000, ']') + ",1]";
    EXPECT_EQ(entries_of(tavrel::describe_file(dir.write("deep.json", deep)), "JSON"),
              (Entries{{"JSON:RootType", "array"}, {"JSON:ArrayLength", "2"}}));
    // Numbers of 5000 digits, one of them negative, exceed both 64-bit integers and the range of a
    // double, but each still counts as one item.
    const std::string big = "[" + std::string(5000, '9') + ", -" + std::string(5000, '1') + "]";
    EXPECT_EQ(entries_of(tavrel::describe_file(dir.write("big.json", big)), "JSON"),
              (Entries{{"JSON:RootType", "array"}, {"JSON:ArrayLength", "2"}}));
}
