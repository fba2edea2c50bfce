#pragma once

#include "formats/format_family.h"

namespace tavrel {

// JPEG XL images, through libjxl in a module of its own.
extern const FormatFamily JXL_FAMILY;

}  // namespace tavrel
