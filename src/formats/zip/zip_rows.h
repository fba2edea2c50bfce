/*
 * Declares the ZIP row table for code that gathers format rows.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows ZIP_ROWS;

}  // namespace tavrel
