#pragma once

#include "core/file_context.h"
#include "core/tag_map.h"

namespace tavrel {

// RAW group: make and model, lens, the sensor's stored size and the
// visible image size, the colour filter pattern, the DNG version, LibRaw's
// decoder and the embedded preview; ISO, exposure time and aperture from
// the maker's tags where the EXIF data has none. Then the EXIF block as the
// image family shows it ("EXIF", "Location" with the map link).
void raw_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
