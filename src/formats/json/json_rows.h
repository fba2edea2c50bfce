/*
 * Lets other code refer to the JSON rows defined in json_rows.cpp.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows JSON_ROWS;

}  // namespace tavrel
