#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavrel {

class ContentTap;

// Full decoders that fail where a lenient one would shrug: libjpeg stopping
// on every warning that means lost pixels and libpng checking every chunk's
// CRC. They throw std::runtime_error with the decoder's own message, refuse
// an image that declares more than `max_pixels` pixels before any pixel
// memory is taken, stream the file and keep one row in memory, and never
// write to the console.

// Returns the decoder's warning about bytes it skipped between the header's
// marker segments, which cost no pixel (empty when there were none); any
// other warning fails, stray bytes after a scan's data included.
std::string decode_jpeg_strictly(const std::string& path, std::uint64_t max_pixels, ContentTap* tap = nullptr);

void decode_png_strictly(const std::string& path, std::uint64_t max_pixels, ContentTap* tap = nullptr);

// A PNG held in memory (an icon's entry), decoded quietly: `strict` as
// above, otherwise with libpng's default leniency, the one Qt's reader has.
void decode_png_data(std::string_view png, std::uint64_t max_pixels, bool strict);

// The chunks up to the image data, read as libpng reads them by default
// (a damaged ancillary chunk is skipped): what any libpng-based reader will
// meet first, checked quietly.
void check_png_header(const std::string& path);

// For display: the whole image as 8-bit RGBA, read with libpng's default
// leniency. `prepare(width, height)` returns where the rows go.
struct RgbaRows {
    unsigned char* first_row = nullptr;
    std::size_t stride = 0;
};
void decode_png_rgba8(const std::string& path, std::uint64_t max_pixels,
                      const std::function<RgbaRows(int width, int height)>& prepare);

}  // namespace tavrel
