#pragma once

#include "formats/format_rows.h"

#include <span>
#include <string_view>
#include <vector>

namespace tavrel {

// Every family's rows, in catalog order.
std::span<const FormatRows* const> format_catalog();

// The row that holds `key`, or null for a key no frame knows.
const FormatRow* find_format(std::string_view key);

// The keys of every row that `serves`, in catalog order.
template <typename Serves>
std::vector<std::string_view> catalog_keys_where(Serves serves)
{
    std::vector<std::string_view> keys;
    for (const FormatRows* family : format_catalog())
        for (const FormatRow& row : family->rows)
            if (serves(row))
                keys.insert(keys.end(), row.keys.begin(), row.keys.end());
    return keys;
}

}  // namespace tavrel
