/*
 * Checks that the top-level keys of a TOML text come back once each, in the order they first
 * appear, and that text the parser rejects raises std::runtime_error with its message and
 * position.
 */
#include "readers/toml_document.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Names = std::vector<std::string>;

TEST(TomlDocument, ListsTopLevelKeysInOrderOfFirstAppearance)
{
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
