#pragma once

// What each frame gives every key of one family, checked through the frames
// themselves: the metadata block that runs besides the media block, the
// integrity link that answers ("blocked" for the scan's refusal), the preview
// steps that list the key in the order they are tried, the list icon, and
// the availability flag that gates the format's own reader. A family's own
// tests hold its keys to a table of these; the empty key is a name without
// a suffix.

#include "engine/engine.h"
#include "formats/format_table.h"
#include "integrity/integrity.h"
#include "preview/preview_plan.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

struct FormatOutcome {
    std::string_view key;
    std::string_view block;    // "" when only the media block runs
    std::string_view check;    // "" when the scan has no link for it
    std::string_view preview;  // step names, blank separated; "" goes straight to hex
    std::string_view icon;
    std::string_view flag;     // "docx", "toml" or ""
};

namespace family_outcomes {

inline tavrel::Availability without(std::string_view flag)
{
    return {flag != "docx", flag != "toml"};
}

// The blocks of the engine's table that take `key`, besides the media
// block, which takes every file.
inline std::string blocks_taking(std::string_view key, const tavrel::Availability& flags)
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

// The link of the chain that answers for `key`: the first that applies.
inline std::string_view answering_link(std::string_view key, const tavrel::Availability& flags)
{
    const auto chain = tavrel::integrity_checks();
    const auto link = std::find_if(chain.begin(), chain.end(),
                                   [&](const tavrel::IntegrityCheck& c) { return c.applies(key, flags); });
    return link == chain.end() ? "" : link->name;
}

inline std::vector<std::string> words(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The page a two-letter file ends on when it is offered to the listed steps,
// from `first` on: only the CSV table, the text and the player take such
// bytes; every other step falls through, and the hex dump takes what is left.
inline tavrel::PreviewPage expected_page(const FormatOutcome& expected, std::size_t first)
{
    const auto steps = words(expected.preview);
    for (std::size_t i = first; i < steps.size(); ++i) {
        if (steps[i] == "media")
            return tavrel::PreviewPage::media;
        if (steps[i] == "table" && expected.key == "csv")
            return tavrel::PreviewPage::table;
        if (steps[i] == "text")
            return tavrel::PreviewPage::text;
    }
    return tavrel::PreviewPage::hex;
}

inline std::string file_name(std::string_view key)
{
    return key.empty() ? "README" : "x." + std::string(key);
}

inline std::string_view icon_name(tavrel::Icon icon)
{
    constexpr std::string_view names[] = {"gear", "image", "table",   "document", "audio",
                                          "video", "pdf",  "archive", "warning",  "code"};
    return names[static_cast<int>(icon)];
}

inline std::string_view flag_name(tavrel::AvailabilityFlag flag)
{
    if (flag == nullptr)
        return "";
    // Each flag read alone: the one whose absence closes the gate names it.
    if (!flag({false, true}))
        return "docx";
    if (!flag({true, false}))
        return "toml";
    return "open";
}

// The steps a row lists as the outcome tables spell them: the refusal and
// the player first, then each step by its place in the routing.
inline std::string preview_names(const tavrel::FormatRow& row)
{
    std::vector<std::string_view> names;
    if (row.preview_blocked)
        names.push_back("blocked");
    if (row.plays)
        names.push_back("media");
    for (std::string_view step : row.preview)
        names.push_back(step.ends_with(" table") ? "table" : step);
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty())
            text += ' ';
        text += name;
    }
    return text;
}

inline void expect_row_cells(const FormatOutcome& expected)
{
    const tavrel::FormatRow* row = tavrel::find_format(expected.key);
    ASSERT_NE(row, nullptr) << '"' << expected.key << '"';
    EXPECT_EQ(row->block, expected.block) << '"' << expected.key << '"';
    EXPECT_EQ(row->check, expected.check == "blocked" ? "" : expected.check) << '"' << expected.key << '"';
    EXPECT_EQ(row->scan_blocked, expected.check == "blocked") << '"' << expected.key << '"';
    EXPECT_EQ(preview_names(*row), expected.preview) << '"' << expected.key << '"';
    EXPECT_EQ(icon_name(row->icon), expected.icon) << '"' << expected.key << '"';
    EXPECT_EQ(flag_name(row->available), expected.flag) << '"' << expected.key << '"';
}

inline void expect_dispatch(const FormatOutcome& expected)
{
    EXPECT_EQ(blocks_taking(expected.key, {}), expected.block) << '"' << expected.key << '"';
    // A false flag passes its format's block by; other keys do not care.
    EXPECT_EQ(blocks_taking(expected.key, without(expected.flag.empty() ? "docx" : expected.flag)),
              expected.flag.empty() ? expected.block : "")
        << '"' << expected.key << '"';
}

inline void expect_chain(const FormatOutcome& expected, const TempDir& dir)
{
    if (expected.check == "blocked") {
        // Refused before the chain is asked.
        const auto report = tavrel::run_integrity_engine(dir.write("x." + std::string(expected.key), "MZ"));
        EXPECT_EQ(*report.find("Scan:Status"), "BLOCKED ⚠️") << expected.key;
        return;
    }
    EXPECT_EQ(answering_link(expected.key, {}), expected.check) << '"' << expected.key << '"';
    EXPECT_EQ(answering_link(expected.key, without(expected.flag.empty() ? "docx" : expected.flag)),
              expected.flag.empty() ? expected.check : "")
        << '"' << expected.key << '"';
    // Media keys would reach MediaInfo; nothing else is refused.
    if (expected.check != "media") {
        const auto report = tavrel::run_integrity_engine(dir.write("x." + std::string(expected.key), "MZ"));
        EXPECT_NE(*report.find("Scan:Status"), "BLOCKED ⚠️") << expected.key;
    }
}

inline void expect_routing(const FormatOutcome& expected, const TempDir& dir)
{
    using tavrel::PreviewPage;
    const std::string path = dir.write(file_name(expected.key), "hi");
    const auto plan = tavrel::plan_preview(path, {});
    const auto steps = words(expected.preview);
    const bool blocked = !steps.empty() && steps.front() == "blocked";
    EXPECT_EQ(plan.label_style, blocked ? tavrel::LabelStyle::block : tavrel::LabelStyle::normal)
        << expected.key;
    EXPECT_EQ(plan.page, blocked ? PreviewPage::status : expected_page(expected, 0)) << expected.key;
    EXPECT_EQ(plan.table_emptied, std::find(steps.begin(), steps.end(), "table") != steps.end())
        << expected.key;
    // Where the player was refused, the routing goes on with the rest.
    if (!steps.empty() && steps.front() == "media") {
        const auto after = tavrel::plan_preview(path, {}, tavrel::PreviewStep::image);
        EXPECT_EQ(after.page, expected_page(expected, 1)) << expected.key;
    }
}

}  // namespace family_outcomes

// The family's rows hold exactly the keys of `outcomes`, and every frame
// gives each of them its outcome.
inline void expect_family_outcomes(const tavrel::FormatRows& family, std::span<const FormatOutcome> outcomes)
{
    std::map<std::string_view, int> listed;
    for (const FormatOutcome& expected : outcomes)
        ++listed[expected.key];
    for (const tavrel::FormatRow& row : family.rows)
        for (std::string_view key : row.keys)
            EXPECT_EQ(listed[key]--, 1) << '"' << key << "\" of " << row.name;
    for (const auto& [key, left] : listed)
        EXPECT_EQ(left, 0) << '"' << key << "\" is not a key of " << family.family;
    TempDir dir;
    for (const FormatOutcome& expected : outcomes) {
        family_outcomes::expect_row_cells(expected);
        family_outcomes::expect_dispatch(expected);
        family_outcomes::expect_chain(expected, dir);
        family_outcomes::expect_routing(expected, dir);
    }
}
