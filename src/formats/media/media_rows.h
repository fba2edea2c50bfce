/*
 * Declares the table of audio and video rows that media_rows.cpp defines.
 */
#pragma once

#include "formats/format_rows.h"

namespace tavrel {

extern const FormatRows MEDIA_ROWS;

}  // namespace tavrel
