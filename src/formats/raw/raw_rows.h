/*
 * Declares the camera raw rows, defined once in the source file.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows RAW_ROWS;

}  // namespace tavrel
