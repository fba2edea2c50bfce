#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Parses records as strict UTF-8 until the one numbered 201 (counting from
// 0) or the end of the file, whichever comes first.
CheckOutcome check_csv(FileContext& file);

}  // namespace tavrel
