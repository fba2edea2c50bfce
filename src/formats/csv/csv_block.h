#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// CSV group, from the first record: its field count and first 20 fields.
// Reads at most five records; a file without records adds nothing.
void csv_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
