/*
 * Joins the leading items, writing the separator before each one but the first; no items or a zero
 * limit give "".
 */
#include "core/join.h"

#include <algorithm>

namespace tavrel {

std::string join(std::span<const std::string> items, std::string_view separator, std::size_t most)
{
    const std::size_t count = std::min(items.size(), most);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

}  // namespace tavrel
