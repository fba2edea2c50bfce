/*
 * Lets other code refer to the JPEG XL rows defined in jxl_rows.cpp.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows JXL_ROWS;

}  // namespace tavrel
