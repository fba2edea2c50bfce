/*
 * Declares the rows whose keys the preview refuses to open.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows EXECUTABLE_ROWS;

}  // namespace tavrel
