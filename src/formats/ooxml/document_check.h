#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Opens the document and reads its body paragraphs.
CheckOutcome check_document(FileContext& file);

}  // namespace tavrel
