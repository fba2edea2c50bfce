#pragma once

#include "core/file_context.h"
#include "core/tag_map.h"

namespace tavrel {

// 7Z and RAR groups: the member count, the first names, the total
// uncompressed size, the members' modification dates and whether anything is
// encrypted, from the walk the check and the preview share.
void seven_zip_block(FileContext& file, TagMap& tags);
void rar_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
