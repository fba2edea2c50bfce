#pragma once

#include "integrity/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Encrypted files end at their headers. Otherwise every page's text is
// extracted; a file without pages, a page that cannot be read, or a
// cross-reference table that Poppler had to rebuild is damage.
CheckOutcome check_pdf(FileContext& file);

}  // namespace tavrel
