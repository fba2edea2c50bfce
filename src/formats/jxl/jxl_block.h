#pragma once

#include "core/file_context.h"
#include "core/tag_map.h"

namespace tavrel {

// Size, samples, channels, frames and animation, the container's boxes, and
// EXIF as for JPEG.
void jxl_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
