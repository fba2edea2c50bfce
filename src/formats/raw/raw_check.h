#pragma once

#include "core/file_context.h"
#include "formats/integrity_check.h"

namespace tavrel {

// Every raw pixel unpacked by LibRaw and the embedded JPEG preview decoded;
// any LibRaw error, data error or a file cut short throws its message.
CheckOutcome check_raw(FileContext& file);

}  // namespace tavrel
