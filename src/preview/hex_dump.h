#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// The hex view shows at most this many leading bytes of a file.
inline constexpr std::size_t HEX_DUMP_BYTES = 1024;

// The heading, a blank line, then one line per 16 bytes:
// "00000010:  41 42 ...(48 wide)  |AB..|".
std::string hex_dump_text(std::string_view bytes);

}  // namespace tavrel
