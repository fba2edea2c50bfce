#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// The whole file must be strict UTF-8 holding a valid TOML document.
CheckOutcome check_toml(FileContext& file);

}  // namespace tavrel
