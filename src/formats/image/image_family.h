#pragma once

#include "formats/format_family.h"

namespace tavrel {

// Raster images and drawings: Qt's image IO with the strict decoders under it.

extern const BlockHandler IMAGE_BLOCK;
extern const CheckHandler IMAGE_CHECK;
extern const PreviewHandler IMAGE_STEP;
extern const FormatFamily IMAGE_FAMILY;

}  // namespace tavrel
