#pragma once

#include "integrity/integrity_check.h"

#include <string>

namespace tavrel {

// Opens the document and reads its body paragraphs.
CheckOutcome check_document(const std::string& path);

}  // namespace tavrel
