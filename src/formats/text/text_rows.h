/*
 * Declares the text rows, defined once in the source file.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows TEXT_ROWS;

}  // namespace tavrel
