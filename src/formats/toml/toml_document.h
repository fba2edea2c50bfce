#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

class FileContext;

// The parser needs the whole text at once, and its tree takes several times
// the text's size; larger files are refused before they are read.
constexpr std::uint64_t MAX_TOML_BYTES = 64u * 1024 * 1024;

// The keys at the top level of a TOML document (tables, arrays of tables
// and plain key/value pairs alike) in the order they first appear in the
// text. Throws std::runtime_error with the parser's own message, position
// included, when the text is not valid TOML (version 1.0).
std::vector<std::string> toml_top_level_keys(std::string_view text);

// The top-level keys of the context's file, read as strict UTF-8 (a file of
// more than MAX_TOML_BYTES is refused with "TOML files over 64 MiB are not
// parsed"); read and parsed once for the block and the check alike.
struct TomlKeys {
    std::vector<std::string> names;
};
const TomlKeys& shared_toml_keys(FileContext& file);

}  // namespace tavrel
