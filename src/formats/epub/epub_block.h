#pragma once

#include "core/file_context.h"
#include "core/tag_map.h"

namespace tavrel {

// The package document's metadata and counts.
void epub_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
