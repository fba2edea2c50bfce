#pragma once

#include "formats/format_family.h"

namespace tavrel {

// 7z and RAR archives, read through libarchive.

extern const BlockHandler SEVEN_ZIP_BLOCK;
extern const BlockHandler RAR_BLOCK;
extern const CheckHandler SEVEN_ZIP_CHECK;
extern const CheckHandler RAR_CHECK;
extern const PreviewHandler SEVEN_ZIP_STEP;
extern const PreviewHandler RAR_STEP;
extern const FormatFamily ARCHIVE_FAMILY;

}  // namespace tavrel
