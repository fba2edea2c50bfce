#include "core/human_size.h"

#include <array>
#include <charconv>

namespace tavrel {
namespace {

// Fixed-point text of `value`: correctly rounded with exact ties to even, and
// independent of the locale the window runs under (no decimal commas).
std::string fixed(double value, int decimals)
{
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

}  // namespace

std::string human_size(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 5> units{"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    if (value >= 1024.0)  // nothing beyond PB
        return fixed(value / 1024.0, 2) + " PB";
    if (unit == 0)
        return fixed(value, 0) + " B";
    return fixed(value, 2) + " " + units[unit];
}

}  // namespace tavrel
