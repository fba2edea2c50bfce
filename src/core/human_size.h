#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// "512 B", "1.50 KB" ... "1024.00 PB": binary units, two decimals rounded
// correctly with exact ties to even.
std::string human_size(std::uint64_t bytes);

}  // namespace tavrel
