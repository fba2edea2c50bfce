#pragma once

#include "core/tag_map.h"

#include <string>

namespace tavrel {

// CSV group, from the first record: its field count and first 20 fields.
// Reads at most five records; a file without records adds nothing.
void csv_block(const std::string& path, TagMap& tags);

}  // namespace tavrel
