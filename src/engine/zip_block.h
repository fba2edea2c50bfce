#pragma once

#include "core/tag_map.h"

#include <string>

namespace tavrel {

// ZIP group from the central directory alone: member count, the first names,
// the total uncompressed size and the archive comment. No member is read.
void zip_block(const std::string& path, TagMap& tags);

}  // namespace tavrel
