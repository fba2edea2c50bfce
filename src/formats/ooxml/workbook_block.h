#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Excel group: sheet count and names, then the core properties present.
void workbook_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
