#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// The path's final component: the text after its last '/'.
std::string_view base_name(std::string_view path);

// The lower-cased suffix after the final component's last dot, without the dot.
// Empty for names without a suffix, names whose dots all lead (".gitignore")
// and names ending in a dot; a dot in a folder name never counts.
std::string extension_key(std::string_view path);

}  // namespace tavrel
