#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// ZIP group from the central directory alone: member count, the first names,
// the total uncompressed size and the archive comment. No member is read.
void zip_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
