/*
 * Declares the ZIP handlers and the family that ties them together.
 */
#pragma once

#include "formats/format_family.h"

namespace tavrel {

// ZIP archives.

extern const BlockHandler ZIP_BLOCK;
extern const CheckHandler ZIP_CHECK;
extern const PreviewHandler ZIP_STEP;
extern const FormatFamily ZIP_FAMILY;

}  // namespace tavrel
