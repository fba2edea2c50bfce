/*
 * Checks toml_top_level_keys directly: the keys it returns and the std::runtime_error it throws
 * for text it refuses. The order is that of first appearance, and each key is listed once. Beyond
 * ordinary syntax errors, two kinds of deep nesting must end in an exception instead of exhausting
 * the stack: nested values and long dotted key paths.
 */
#include "formats/toml/toml_document.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Names = std::vector<std::string>;

TEST(TomlDocument, ListsTopLevelKeysInOrderOfFirstAppearance)
{
    // zeta before alpha rules out sorting, and q is left out because it belongs to middle.
    EXPECT_EQ(tavrel::toml_top_level_keys("zeta = 1\nalpha = \"x\"\n[middle]\nq = 1\n"),
              (Names{"zeta", "alpha", "middle"}));
    // Implicit tables, dotted keys, arrays of tables, inline tables, quoted keys.
    EXPECT_EQ(tavrel::toml_top_level_keys("z.y = 1\n\"quoted key\" = 2\n[[items]]\nn = 1\n"
                                          "[b.c]\nd = 1\n[[items]]\nn = 2\n[a]\ninline = {x = 1}\n"),
              (Names{"z", "quoted key", "items", "b", "a"}));
    EXPECT_EQ(tavrel::toml_top_level_keys(""), Names{});
}

TEST(TomlDocument, FailsWithTheParsersMessageAndPosition)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a = 1\nb = \n", "Error while parsing key-value pair: expected value, saw '\\n' (line 2, column 5)"},
        {"a = 1\na = 2\n", "Error while parsing key-value pair: cannot redefine existing integer 'a' (line 2, column 5)"},
    };
    for (const auto& [text, message] : cases) {
        try {
            // The comparison sits in the catch block, so a text that is accepted must be reported
            // as a failure right after the call.
            tavrel::toml_top_level_keys(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string_view(error.what()), message);
        }
    }
    // Nesting deep enough to exhaust a recursive parser is refused, not followed.
    const std::string deep = "a = " + std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(tavrel::toml_top_level_keys(deep), std::runtime_error);
}

TEST(TomlDocument, RefusesKeyPathsDeepEnoughToOverflowTheStack)
{
    std::string segments = "a";
    for (int i = 0; i < 50000; ++i)
        segments += ".a";
    for (const std::string& text : {"[" + segments + "]\n", "[[" + segments + "]]\n",
                                    segments + " = 1\n", "x = {" + segments + " = 1}\n"}) {
        try {
            tavrel::toml_top_level_keys(text);
            ADD_FAILURE() << "accepted " << text.substr(0, 20);
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Key path nested deeper than 1000 tables (line 1)");
        }
    }
    // A table's depth and the dotted keys inside it add up.
    const std::string half = segments.substr(0, 1201);  // 600 dots
    // Each half has 601 segments, within the limit of 1000, but header and key together make 1202.
    EXPECT_THROW(tavrel::toml_top_level_keys("[" + half + "]\n" + half + " = 1\n"), std::runtime_error);
    // Dots in values, strings, comments and quoted keys are not key segments.
    std::string values = "[t]\nfloats = [";
    for (int i = 0; i < 3000; ++i)
        values += "1.5, ";
    values += "2.5]\nurl = \"" + std::string(3000, '.') + "\"  # " + std::string(3000, '.') +
              "\ntext = \"\"\"\n[" + std::string(3000, '.') + "]\n\"\"\"\n\"" +
              std::string(3000, '.') + "\" = 'x.y'\n";
    // The bracketed dots are string content, not a header, and the other keys lie under t.
    EXPECT_EQ(tavrel::toml_top_level_keys(values), Names{"t"});
    // 1501 characters hold 751 segments, so this path stays under the limit and is accepted.
    EXPECT_EQ(tavrel::toml_top_level_keys("[" + segments.substr(0, 1501) + "]\n"), Names{"a"});
}
