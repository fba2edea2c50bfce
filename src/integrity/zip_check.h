#pragma once

#include "integrity/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Reads every member in full in directory order; the first whose data fails
// its CRC or decompression fails the check by name.
CheckOutcome check_zip(FileContext& file);

}  // namespace tavrel
