/*
 * Shares the PDF format table; extern gives the const object external linkage.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows PDF_ROWS;

}  // namespace tavrel
