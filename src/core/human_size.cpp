#include "core/human_size.h"

#include <array>
#include <cstdio>

namespace tavrel {

std::string _human_size(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 5> units{"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    char text[64];
    if (value >= 1024.0)  // nothing beyond PB
        std::snprintf(text, sizeof text, "%.2f PB", value / 1024.0);
    else if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f B", value);
    else  // glibc's printf rounds the exact binary value, ties to even
        std::snprintf(text, sizeof text, "%.2f %s", value, units[unit]);
    return text;
}

}  // namespace tavrel
