/*
 * Looks a key up by exact match, row by row: "pdf" finds its family, "PDF" gives null.
 */
#include "core/format_catalog.h"

#include <algorithm>

namespace tavrel {

const FormatFamily* find_format(std::string_view key)
{
    for (const FormatFamily& row : FORMAT_CATALOG)
        if (std::find(row.keys.begin(), row.keys.end(), key) != row.keys.end())
            return &row;
    return nullptr;
}

}  // namespace tavrel
