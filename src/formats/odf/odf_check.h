#pragma once

#include "core/file_context.h"
#include "formats/integrity_check.h"

namespace tavrel {

// Every member's CRC, then the package's own rules: a stored mimetype member
// first, holding a known media type, and a manifest naming every part.
CheckOutcome check_odf(FileContext& file);

}  // namespace tavrel
