/*
 * Declares the table matching image extensions to block, check and preview names.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows IMAGE_ROWS;

}  // namespace tavrel
