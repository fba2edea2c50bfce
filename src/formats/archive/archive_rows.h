/*
 * Makes the 7z and RAR catalog rows available to others.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows ARCHIVE_ROWS;

}  // namespace tavrel
