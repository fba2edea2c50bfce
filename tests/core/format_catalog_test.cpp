/*
 * Checks the format catalog against itself and against a fixed table of expected outcomes. One
 * test shows that no key is repeated and that lookup finds its row; another compares each row's
 * settings with FORMAT_OUTCOMES in both directions. The rest cover keys that must not match and
 * the key lists gathered per handler.
 */
#include "core/format_catalog.h"

#include "support/format_names.h"
#include "support/format_outcomes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(FormatCatalog, EveryKeyStandsInExactlyOneRow)
{
    std::map<std::string_view, std::string_view> row_of;
    for (const tavrel::FormatFamily& row : tavrel::FORMAT_CATALOG) {
        EXPECT_FALSE(row.keys.empty()) << row.name;
        for (std::string_view key : row.keys) {
            // emplace leaves an existing entry alone, so for a repeated key at->second still names
            // the earlier row and the message can show both.
            const auto [at, fresh] = row_of.emplace(key, row.name);
            EXPECT_TRUE(fresh) << '"' << key << "\" in " << row.name << " and " << at->second;
            // Compares addresses: the lookup must return the catalog's own row, not an equal one.
            EXPECT_EQ(tavrel::find_format(key), &row) << key;
        }
    }
}

// The catalog gives every key what the frames' own lists gave it, and knows
// no key they did not.
TEST(FormatCatalog, RowsGiveEachKeyItsFrozenOutcome)
{
    // Counts how often each key is listed. In the last loop a catalog key without an outcome reads
    // as 0 and one listed twice as 2, and both fail.
    std::map<std::string_view, int> frozen;
    for (const FormatOutcome& expected : FORMAT_OUTCOMES) {
        ++frozen[expected.key];
        const tavrel::FormatFamily* row = tavrel::find_format(expected.key);
        // ASSERT, because the lines below dereference row.
        ASSERT_NE(row, nullptr) << '"' << expected.key << '"';
        EXPECT_EQ(block_name(row->block), expected.block) << expected.key;
        EXPECT_EQ(check_name(row->check), expected.check) << expected.key;
        EXPECT_EQ(preview_names(row->preview), expected.preview) << expected.key;
        EXPECT_EQ(icon_name(row->icon), expected.icon) << expected.key;
        EXPECT_EQ(flag_name(row->available), expected.flag) << expected.key;
    }
    for (const tavrel::FormatFamily& row : tavrel::FORMAT_CATALOG)
        for (std::string_view key : row.keys)
            EXPECT_EQ(frozen[key], 1) << '"' << key << "\" of " << row.name;
}

TEST(FormatCatalog, KeysAreWholeAndLowerCase)
{
    for (const char* key : {"jpgx", "JPG", "j", "tar.gz", " txt", "."})
        EXPECT_EQ(tavrel::find_format(key), nullptr) << key;
}

TEST(FormatCatalog, KeysOfAHandlerGatherItsRowsInCatalogOrder)
{
    // constexpr makes the compiler gather the keys, so this must keep working as a constant
    // expression.
    constexpr auto image = tavrel::catalog_keys_of<tavrel::Block::image>();
    EXPECT_EQ(std::vector<std::string_view>(image.begin(), image.end()),
              (std::vector<std::string_view>{"jpg", "jpeg", "png", "webp", "tiff", "bmp", "gif", "ico", "svg"}));
    constexpr auto table = tavrel::catalog_keys_of<tavrel::Preview::table>();
    EXPECT_EQ(std::vector<std::string_view>(table.begin(), table.end()),
              (std::vector<std::string_view>{"xlsx", "xlsm", "csv"}));
    EXPECT_EQ(tavrel::catalog_flag_of<tavrel::Check::document>(), &tavrel::docx_available);
    // A check that depends on no availability flag yields a null pointer.
    EXPECT_EQ(tavrel::catalog_flag_of<tavrel::Check::text>(), nullptr);
}

}  // namespace
