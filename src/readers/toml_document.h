#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// The keys at the top level of a TOML document (tables, arrays of tables
// and plain key/value pairs alike) in the order they first appear in the
// text. Throws std::runtime_error with the parser's own message, position
// included, when the text is not valid TOML (version 1.0).
std::vector<std::string> toml_top_level_keys(std::string_view text);

}  // namespace tavrel
