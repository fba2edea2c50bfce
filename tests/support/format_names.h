/*
 * Turns catalog values into short words so that they can be compared as text. Blocks, checks and
 * icons index a table by their numeric value, preview steps are gathered in a fixed order, and an
 * availability flag is named by calling it.
 */
#pragma once

// The catalog's cells spelled as the frozen outcomes spell them.

#include "core/format_catalog.h"

#include <string>
#include <string_view>

inline std::string_view block_name(tavrel::Block block)
{
    // Order must follow the enumerators of tavrel::Block, as the value is the index: 2 gives
    // "docx", and values above 10 have no entry.
    constexpr std::string_view names[] = {"",    "workbook", "docx", "image", "pdf", "json",
                                          "toml", "zip",     "tar",  "csv",   "text"};
    return names[static_cast<int>(block)];
}

inline std::string_view check_name(tavrel::Check check)
{
    constexpr std::string_view names[] = {"",    "blocked", "image", "workbook", "document", "csv", "pdf",
                                          "media", "zip",   "tar",   "json",     "toml",     "text"};
    return names[static_cast<int>(check)];
}

inline std::string preview_names(tavrel::Preview steps)
{
    using tavrel::Preview;
    // This order alone sets the word order, so steps holding text and table give "table text"; a
    // step not listed here is left out silently.
    const std::pair<Preview, std::string_view> order[] = {
        {Preview::blocked, "blocked"}, {Preview::media, "media"}, {Preview::image, "image"},
        {Preview::table, "table"},     {Preview::document, "document"}, {Preview::pdf, "pdf"},
        {Preview::zip, "zip"},         {Preview::tar, "tar"},     {Preview::text, "text"}};
    std::string names;
    for (const auto& [step, name] : order) {
        if (!tavrel::lists(steps, step))
            continue;
        if (!names.empty())
            names += ' ';
        names += name;
    }
    return names;
}

inline std::string_view icon_name(tavrel::Icon icon)
{
    constexpr std::string_view names[] = {"gear", "image", "table",   "document", "audio",
                                          "video", "pdf",  "archive", "warning",  "code"};
    return names[static_cast<int>(icon)];
}

inline std::string_view flag_name(tavrel::AvailabilityFlag flag)
{
    // A null flag means no gate and must be caught before the calls below.
    if (flag == nullptr)
        return "";
    // Each flag read alone: the one whose absence closes the gate names it.
    if (!flag({false, true}))
        return "docx";
    if (!flag({true, false}))
        return "toml";
    // Reached when the gate stays open with either one absent; a gate needing both has already
    // returned "docx".
    return "open";
}
