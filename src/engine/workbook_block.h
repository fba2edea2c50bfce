#pragma once

#include "core/tag_map.h"

#include <string>

namespace tavrel {

// Excel group: sheet count and names, then the core properties present.
void workbook_block(const std::string& path, TagMap& tags);

}  // namespace tavrel
