/*
 * Declares the OOXML format rows for use by other sources.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows OOXML_ROWS;

}  // namespace tavrel
