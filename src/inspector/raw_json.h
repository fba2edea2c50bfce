#pragma once

#include "core/tag_map.h"

#include <string>

namespace tavrel {

// The raw JSON tab's text: "{", one indented `"key": "value"` line per entry in
// the map's order, "}", lines joined by a line feed with none after the last.
// An empty map gives the empty text, not an empty object.
std::string raw_json_text(const TagMap& tags);

}  // namespace tavrel
