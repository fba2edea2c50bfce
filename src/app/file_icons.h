#pragma once

#include <string_view>

namespace tavrel {

// The file list's icon for an extension key (see core/path_text.h): the first
// row of the icon table that holds the key, else the gear.
std::string_view file_icon(std::string_view extension_key);

}  // namespace tavrel
