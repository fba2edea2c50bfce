#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows ODF_ROWS;

}  // namespace tavrel
