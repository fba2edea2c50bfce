#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Opens the workbook and reads its sheet names; no cell is read.
CheckOutcome check_workbook(FileContext& file);

}  // namespace tavrel
