#pragma once

#include "core/file_context.h"
#include "formats/integrity_check.h"

namespace tavrel {

// Every member's CRC, the stored mimetype first, the container and package
// document, every manifest item present and every XHTML chapter well-formed.
CheckOutcome check_epub(FileContext& file);

}  // namespace tavrel
