#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// TAR group: the number of members of every kind and the first names, from a
// walk over the headers of the whole archive, compressed or not.
void tar_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
