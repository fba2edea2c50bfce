#pragma once

#include "formats/format_family.h"

namespace tavrel {

// Audio and video: MediaInfo's tracks for every file, libav's decoding for
// the scan, the player for the preview.

extern const BlockHandler MEDIA_BLOCK;
extern const CheckHandler MEDIA_CHECK;
extern const FormatFamily MEDIA_FAMILY;

}  // namespace tavrel
