#pragma once

#include "core/file_context.h"
#include "core/tag_map.h"

namespace tavrel {

// HEIF group: the brand, the primary image's size, bit depth, chroma and
// alpha, the image count and which one is primary, its colour profile and
// HDR transfer where the file has them; then its EXIF block as the image
// family shows EXIF ("EXIF", "Location" with the map link).
void heif_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
