#pragma once

#include "integrity/integrity_check.h"

#include <string>

namespace tavrel {

// The whole file must be strict UTF-8 holding a valid TOML document.
CheckOutcome check_toml(const std::string& path);

}  // namespace tavrel
