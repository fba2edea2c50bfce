#pragma once

#include "formats/format_family.h"

namespace tavrel {

// tar archives, plain or compressed.

extern const BlockHandler TAR_BLOCK;
extern const CheckHandler TAR_CHECK;
extern const PreviewHandler TAR_STEP;
extern const FormatFamily TAR_FAMILY;

}  // namespace tavrel
