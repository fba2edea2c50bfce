#pragma once

#include "core/file_context.h"
#include "formats/integrity_check.h"

namespace tavrel {

// Every top-level image decoded, alpha included, by libheif's strict
// decoding; any decoder error or a file cut short throws its message.
CheckOutcome check_heif(FileContext& file);

}  // namespace tavrel
