#pragma once

#include "formats/format_family.h"

namespace tavrel {

// JSON texts; they preview as their text.

extern const BlockHandler JSON_BLOCK;
extern const CheckHandler JSON_CHECK;
extern const FormatFamily JSON_FAMILY;

}  // namespace tavrel
