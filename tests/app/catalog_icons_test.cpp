#include "app/file_icons.h"

#include "formats/format_table.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Each family's tests fix its keys' icons; the list shows each icon's glyph
// for every registered key, and the gear for a key no family knows.
TEST(CatalogIcons, EachKeyShowsItsRowsIcon)
{
    const std::map<tavrel::Icon, std::string_view> glyphs = {
        {tavrel::Icon::image, "\U0001F5BC\uFE0F"}, {tavrel::Icon::table, "\U0001F4CA"},
        {tavrel::Icon::document, "\U0001F4DD"},    {tavrel::Icon::audio, "\U0001F3B5"},
        {tavrel::Icon::video, "\U0001F3AC"},       {tavrel::Icon::pdf, "\U0001F4C4"},
        {tavrel::Icon::archive, "\U0001F4E6"},     {tavrel::Icon::warning, "\u26A0\uFE0F"},
        {tavrel::Icon::code, "\U0001F4BB"},        {tavrel::Icon::gear, "\u2699\uFE0F"},
    };
    std::size_t keys = 0;
    for (const tavrel::FormatRows* family : tavrel::format_table())
        for (const tavrel::FormatRow& row : family->rows)
            for (std::string_view key : row.keys) {
                EXPECT_EQ(tavrel::file_icon(key), glyphs.at(row.icon)) << '"' << key << '"';
                ++keys;
            }
    EXPECT_GT(keys, 0u);
    EXPECT_EQ(tavrel::file_icon("unknown"), "\u2699\uFE0F");
}

}  // namespace
