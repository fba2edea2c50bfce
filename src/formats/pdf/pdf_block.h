#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// PDF group: page count, encryption flag, then the information dictionary in
// the file's order. A password-protected file whose pages cannot be counted
// fails as a whole.
void pdf_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
