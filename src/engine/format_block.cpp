/*
 * Decides whether a row takes a file: the availability gate comes first, then an exact match of
 * the extension key.
 */
#include "engine/format_block.h"

#include <algorithm>

namespace tavrel {

bool FormatBlock::applies(std::string_view extension, const Availability& flags) const
{
    if (available && !available(flags))
        return false;
    return extensions.empty() ||
           std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace tavrel
