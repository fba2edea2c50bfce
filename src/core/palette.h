#pragma once

#include <string_view>

namespace tavrel {

struct Palette {
    std::string_view bg, bg2, bg3, bg4;
    std::string_view p1, p2, p3, p4, p5, p6;
    std::string_view txt, txt2;
};

// The twelve named colours of the dark look; signal colours are literals at
// their point of use.
inline constexpr Palette C{
    "#020206", "#060610", "#0B0B1D", "#11112B",
    "#BEB0FF", "#9A88F8", "#7560E8", "#4F3EC0", "#2B1E80", "#1A1050",
    "#EAE6FF", "#9E96D0",
};

// A location link is this base, "?q=" and the coordinates. The base ends in a
// path so that no text starting with it can point at another host.
inline constexpr std::string_view MAP_LINK_BASE = "https://www.google.com/maps";

}  // namespace tavrel
