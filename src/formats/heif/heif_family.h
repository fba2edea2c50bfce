#pragma once

#include "formats/format_family.h"

namespace tavrel {

// HEIC, HEIF and AVIF images, read through libheif.

extern const BlockHandler HEIF_BLOCK;
extern const CheckHandler HEIF_CHECK;
extern const PreviewHandler HEIF_STEP;
extern const FormatFamily HEIF_FAMILY;

}  // namespace tavrel
