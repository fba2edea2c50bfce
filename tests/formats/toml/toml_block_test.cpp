/*
 * Runs whole TOML files through describe_file and compares the entries that entries_of returns for
 * TOML, both values and parser errors. Each case rewrites one conf.toml in a temporary folder. A
 * second test switches the parser off through Availability and expects no entries.
 */
#include "engine/engine.h"
#include "support/block_entries.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

TEST(TomlBlock, CountsTopLevelKeysInOrderOfAppearance)
{
    struct Case {
        std::string bytes;
        Entries want;
    };
    std::string many;
    // Tables run downward from t21 to t0, so a sorted list would differ. All 22 are counted, but
    // only the first 20 are named, which drops t1 and t0.
    for (int i = 0; i < 22; ++i)
        many += "[t" + std::to_string(21 - i) + "]\n";
    const Case cases[] = {
        {"title = \"x\"\nversion = 2\n[owner]\nname = \"me\"\n",
         {{"TOML:TopLevelSections", "3"}, {"TOML:SectionNames", "title, version, owner"}}},
        {"", {{"TOML:TopLevelSections", "0"}, {"TOML:SectionNames", ""}}},
        {many,
         {{"TOML:TopLevelSections", "22"},
          {"TOML:SectionNames", "t21, t20, t19, t18, t17, t16, t15, t14, t13, t12, t11, t10, t9, "
                                "t8, t7, t6, t5, t4, t3, t2"}}},
        {"a = \"\xff\"\n",
         {{"ParserError:TOML", "Invalid UTF-8 at byte offset 5: invalid start byte 0xFF"}}},
        {"[a]\n[a]\n",
         {{"ParserError:TOML", "Error while parsing table header: cannot redefine existing table "
                               "'a' (line 2, column 1)"}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto tags = tavrel::describe_file(dir.write("conf.toml", c.bytes));
        EXPECT_EQ(entries_of(tags, "TOML"), c.want) << c.bytes;
    }
}

TEST(TomlBlock, IsSkippedWhileTheParserIsUnavailable)
{
    TempDir dir;
    const auto path = dir.write("conf.toml", "a = 1\n");
    tavrel::Availability flags;
    flags.has_toml = false;
    // No parser error is expected either.
    EXPECT_EQ(entries_of(tavrel::describe_file(path, flags), "TOML"), Entries{});
}
