#pragma once

#include "formats/format_family.h"

namespace tavrel {

// Camera raw images (CR2, CR3, NEF, ARW, DNG, ORF, RW2, RAF, PEF), read
// through LibRaw, their EXIF through Exiv2.

extern const BlockHandler RAW_BLOCK;
extern const CheckHandler RAW_CHECK;
extern const PreviewHandler RAW_STEP;
extern const FormatFamily RAW_FAMILY;

}  // namespace tavrel
