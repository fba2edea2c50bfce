/*
 * Declares the CSV handlers and the family that groups them for registration.
 */
#pragma once

#include "formats/format_family.h"

namespace tavrel {

// Comma-separated values.

extern const BlockHandler CSV_BLOCK;
extern const CheckHandler CSV_CHECK;
extern const PreviewHandler CSV_STEP;
extern const FormatFamily CSV_FAMILY;

}  // namespace tavrel
