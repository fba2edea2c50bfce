#pragma once

#include "core/tag_map.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Entries = std::vector<std::pair<std::string, std::string>>;

// The entries a block wrote: those of its group and its failure key.
inline Entries entries_of(const tavrel::TagMap& tags, std::string_view group)
{
    Entries out;
    for (const auto& [key, value] : tags) {
        const auto parts = tavrel::split_key(key);
        if (parts.group == group || (parts.group == "ParserError" && parts.name == group))
            out.emplace_back(key, value);
    }
    return out;
}
