#include "app/file_icons.h"

#include "support/format_outcomes.h"

#include <gtest/gtest.h>

#include <map>
#include <string_view>

namespace {

TEST(CatalogIcons, EachKeyShowsItsFrozenIcon)
{
    const std::map<std::string_view, std::string_view> glyphs = {
        {"image", "\U0001F5BC\uFE0F"}, {"table", "\U0001F4CA"},   {"document", "\U0001F4DD"},
        {"audio", "\U0001F3B5"},       {"video", "\U0001F3AC"},   {"pdf", "\U0001F4C4"},
        {"archive", "\U0001F4E6"},     {"warning", "\u26A0\uFE0F"}, {"code", "\U0001F4BB"},
        {"gear", "\u2699\uFE0F"},
    };
    for (const FormatOutcome& expected : FORMAT_OUTCOMES)
        EXPECT_EQ(tavrel::file_icon(expected.key), glyphs.at(expected.icon)) << '"' << expected.key << '"';
}

}  // namespace
