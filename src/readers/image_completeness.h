#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrel {

// What the image reader and its completeness checks both read of an image
// file's bytes.
inline constexpr std::string_view PNG_SIGNATURE{"\x89PNG\r\n\x1A\n", 8};

inline std::uint32_t le16(std::string_view b, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}

inline std::uint32_t le32(std::string_view b, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Checks that a whole file of `format` (the format Qt detected, in lower
// case) holds all its image data: GIF blocks to the trailer and every
// frame's pixels, BMP pixel rows and palette indices, the size a WebP or icon
// container states, every PNG entry of an icon. Qt decodes such files
// silently when they are cut short. Throws with what is missing; other
// formats pass unchecked.
void check_image_complete(const QByteArray& format, std::string_view bytes);

// The first icon entry when it is a PNG: the one Qt's reader decodes first.
// Empty when the file holds no icon entry, or its first is no PNG or lies
// beyond the end of the file.
std::string_view first_png_icon_entry(std::string_view ico);

}  // namespace tavrel
