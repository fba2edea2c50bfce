#include "app/file_icons.h"

#include "formats/format_table.h"

namespace tavrel {
namespace {

// Which family shows which icon is the format catalog's; the glyphs are the
// list's. They are written as code points so that the variation selectors
// (U+FE0F) stay visible in the source.
std::string_view glyph(Icon icon)
{
    switch (icon) {
    case Icon::image: return "\U0001F5BC\uFE0F";  // 🖼️
    case Icon::table: return "\U0001F4CA";        // 📊
    case Icon::document: return "\U0001F4DD";     // 📝
    case Icon::audio: return "\U0001F3B5";        // 🎵
    case Icon::video: return "\U0001F3AC";        // 🎬
    case Icon::pdf: return "\U0001F4C4";          // 📄
    case Icon::archive: return "\U0001F4E6";      // 📦
    case Icon::warning: return "\u26A0\uFE0F";    // ⚠️
    case Icon::code: return "\U0001F4BB";         // 💻
    case Icon::gear: break;
    }
    return "\u2699\uFE0F";  // ⚙️
}

}  // namespace

std::string_view file_icon(std::string_view extension_key)
{
    const FormatRow* family = find_format(extension_key);
    return glyph(family ? family->icon : Icon::gear);
}

}  // namespace tavrel
