/*
 * Declares the constant format rows for CSV files.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows CSV_ROWS;

}  // namespace tavrel
