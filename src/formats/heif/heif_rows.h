/*
 * Declares the HEIF format rows for code that collects them.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows HEIF_ROWS;

}  // namespace tavrel
