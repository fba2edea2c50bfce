#include "engine/engine.h"

#include "core/format_catalog.h"
#include "support/format_outcomes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The rows of the registered table that take `key`, besides the media row,
// which takes every file.
std::string rows_taking(std::string_view key, const tavrel::Availability& flags)
{
    std::string names;
    for (const tavrel::FormatBlock& block : tavrel::format_blocks()) {
        if (block.extensions.empty() || !block.applies(key, flags))
            continue;
        if (!names.empty())
            names += ' ';
        names += block.name;
    }
    return names;
}

tavrel::Availability without(std::string_view flag)
{
    return {flag != "docx", flag != "toml"};
}

TEST(CatalogDispatch, EachKeyRunsItsFrozenBlock)
{
    for (const FormatOutcome& expected : FORMAT_OUTCOMES) {
        EXPECT_EQ(rows_taking(expected.key, {}), expected.block) << '"' << expected.key << '"';
        // A false flag passes its format's block by; other keys do not care.
        EXPECT_EQ(rows_taking(expected.key, without(expected.flag.empty() ? "docx" : expected.flag)),
                  expected.flag.empty() ? expected.block : "")
            << '"' << expected.key << '"';
    }
}

TEST(CatalogDispatch, EveryKeyTheTableListsIsInTheCatalog)
{
    for (const tavrel::FormatBlock& block : tavrel::format_blocks())
        for (std::string_view key : block.extensions)
            EXPECT_NE(tavrel::find_format(key), nullptr) << block.name << ": " << key;
}

}  // namespace
