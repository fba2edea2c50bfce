/*
 * Declares the EPUB rows that the format table points to.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows EPUB_ROWS;

}  // namespace tavrel
