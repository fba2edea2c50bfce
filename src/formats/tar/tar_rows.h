/*
 * Declares the tar rows, defined once in the source file.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows TAR_ROWS;

}  // namespace tavrel
