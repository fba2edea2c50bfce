#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// TOML group: the number of top-level keys (tables and plain pairs alike)
// and the first 20 of them in order of appearance. The file must be valid
// UTF-8.
void toml_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
