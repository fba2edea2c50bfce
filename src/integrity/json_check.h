#pragma once

#include "integrity/integrity_check.h"

#include <string>

namespace tavrel {

// The whole file must be strict UTF-8 holding one JSON text.
CheckOutcome check_json(const std::string& path);

}  // namespace tavrel
