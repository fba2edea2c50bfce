#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrel {

// The first `most` items with `separator` between each two: the lists the
// tree shows in one value ("Sheet1, Sheet2"). An empty item still takes its
// place, so the separators always count the items.
std::string join(std::span<const std::string> items, std::string_view separator,
                 std::size_t most = SIZE_MAX);

}  // namespace tavrel
