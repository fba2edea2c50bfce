#pragma once

#include "core/file_context.h"
#include "formats/integrity_check.h"

namespace tavrel {

// Every frame decoded to its end.
CheckOutcome check_jxl(FileContext& file);

}  // namespace tavrel
