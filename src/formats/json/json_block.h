#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// JSON group: the root's kind ("object", "array", "string", "integer",
// "float", "boolean" or "null"), then for a root object its distinct member
// count and first 20 names, for a root array its length and the first 20
// member names of its first element when that is an object.
void json_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
