#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// Appends `text` as a JSON string: quote, backslash and the control characters
// escaped (\n \r \t \b \f, the rest as \u00xx), everything else unchanged.
// Bytes that are not UTF-8 (file names may hold any) become U+FFFD so the
// result is always valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tavrel

#include "core/tag_map.h"

namespace tavrel {

// Appends the map as one compact JSON object, members in the map's order.
void append_json_object(std::string& out, const TagMap& tags);

}  // namespace tavrel
