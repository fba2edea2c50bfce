#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Walks the archive to its end, decompressing and reading every member's
// data, so damage anywhere in the stream fails the check.
CheckOutcome check_tar(FileContext& file);

}  // namespace tavrel
