#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Text group: line, word and character counts of the file read as lenient
// UTF-8, and the encoding, which is always reported as "UTF-8".
void text_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
