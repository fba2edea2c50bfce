#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"
#include "core/text_counts.h"

#include <cstddef>
#include <string>

namespace tavrel {

// Characters of a text file that the text check decodes.
inline constexpr std::size_t TEXT_CHECK_CHARS = STRICT_PREFIX_CHARS;

// The first TEXT_CHECK_CHARS characters of the file must be strict UTF-8.
// Bytes after them are never decoded, so a fault there does not show.
CheckOutcome check_text(FileContext& file);

}  // namespace tavrel
