#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// The whole file must be strict UTF-8 holding one JSON text.
CheckOutcome check_json(FileContext& file);

}  // namespace tavrel
