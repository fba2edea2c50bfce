#pragma once

#include "formats/format_rows.h"

#include <span>
#include <string_view>
#include <vector>

namespace tavrel {

// Every family's rows, in table order.
std::span<const FormatRows* const> format_table();

// The row that holds `key`, or null for a key no frame knows.
const FormatRow* find_format(std::string_view key);

// The keys of every row that `serves`, in table order.
template <typename Serves>
std::vector<std::string_view> table_keys_where(Serves serves)
{
    std::vector<std::string_view> keys;
    for (const FormatRows* family : format_table())
        for (const FormatRow& row : family->rows)
            if (serves(row))
                keys.insert(keys.end(), row.keys.begin(), row.keys.end());
    return keys;
}

}  // namespace tavrel
