#include "app/file_icons.h"

#include <array>

namespace tavrel {
namespace {

struct IconRow {
    std::string_view icon;
    std::string_view extensions;  // separated by single blanks
};

// Order matters: "ts" is both a video container and a source suffix, and the
// video row comes first. Icons are written as code points so that the
// variation selectors (U+FE0F) stay visible in the source.
constexpr std::array<IconRow, 9> ICON_TABLE{{
    {"\U0001F5BC\uFE0F", "jpg jpeg png webp tiff bmp gif ico svg"},  // 🖼️
    {"\U0001F4CA", "xlsx xlsm csv xltx xltm"},                       // 📊
    {"\U0001F4DD", "docx docm doc"},                                 // 📝
    {"\U0001F3B5", "mp3 wav m4a flac aac ogg wma amr aiff opus mid midi ape ra"},  // 🎵
    {"\U0001F3AC", "mp4 mkv mov avi webm m4v flv ts wmv rmvb 3gp divx vob"},       // 🎬
    {"\U0001F4C4", "pdf"},                                                         // 📄
    {"\U0001F4E6", "zip tar gz bz2 tgz xz rar 7z"},                                // 📦
    {"\u26A0\uFE0F", "exe dll sys msi"},                                           // ⚠️
    {"\U0001F4BB",                                                                 // 💻
     "txt py js ts html css json md xml yaml yml ini sh bat log toml sql cfg rs go rb c cpp h "
     "java cs php"},
}};

constexpr std::string_view DEFAULT_ICON = "\u2699\uFE0F";  // ⚙️

bool holds(std::string_view list, std::string_view key)
{
    while (!list.empty()) {
        const auto blank = list.find(' ');
        if (list.substr(0, blank) == key)
            return true;
        if (blank == std::string_view::npos)
            break;
        list.remove_prefix(blank + 1);
    }
    return false;
}

}  // namespace

std::string_view file_icon(std::string_view extension_key)
{
    if (extension_key.empty())
        return DEFAULT_ICON;
    for (const IconRow& row : ICON_TABLE)
        if (holds(row.extensions, extension_key))
            return row.icon;
    return DEFAULT_ICON;
}

}  // namespace tavrel
