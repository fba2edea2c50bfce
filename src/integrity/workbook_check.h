#pragma once

#include "integrity/integrity_check.h"

#include <string>

namespace tavrel {

// Opens the workbook and reads its sheet names; no cell is read.
CheckOutcome check_workbook(const std::string& path);

}  // namespace tavrel
