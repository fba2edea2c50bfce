#pragma once

#include "formats/format_family.h"

namespace tavrel {

// Plain text, source code and names without a suffix. Other families' rows
// use the text check (a drawing) and the text step (data formats, drawings,
// transport streams the player cannot have).

extern const BlockHandler TEXT_BLOCK;
extern const CheckHandler TEXT_CHECK;
extern const PreviewHandler TEXT_STEP;
extern const FormatFamily TEXT_FAMILY;

}  // namespace tavrel
