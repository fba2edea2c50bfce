#pragma once

#include "core/tag_map.h"

#include <string>

namespace tavrel {

// PDF group: page count, encryption flag, then the information dictionary in
// the file's order. A password-protected file whose pages cannot be counted
// fails as a whole.
void pdf_block(const std::string& path, TagMap& tags);

}  // namespace tavrel
