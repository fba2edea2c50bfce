#pragma once

#include "integrity/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Parses the file with MediaInfo and requires at least one stream beside the
// general container track.
CheckOutcome check_media(FileContext& file);

}  // namespace tavrel
