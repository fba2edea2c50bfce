#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "readers/strict_image_decoder.h"

namespace tavrel {

class ContentTap;

// libtiff, driven directly where Qt's TIFF plug-in stops short (samples of 32
// bits, float data) and for the integrity check, which must read every strip
// and tile of every page. Failures throw std::runtime_error with libtiff's
// own message; libtiff never writes to the console.

// Pages and sizes libtiff is allowed to work through before a file is refused.
inline constexpr int MAX_TIFF_PAGES = 10000;
// Largest decoded strip or tile; also the most libtiff may allocate at once.
inline constexpr std::uint64_t MAX_TIFF_BUFFER_BYTES = std::uint64_t{512} << 20;

// Turns libtiff's process-wide console handlers off. Qt's TIFF plug-in
// leaves them in place, so every image read calls this first; it costs
// nothing after the first call.
void silence_libtiff();

// The colour mode of the first page from its own fields ("1", "L", "LA",
// "P", "RGB", "RGBA", "CMYK"); empty for a layout without such a name.
// Qt's plug-in names the buffer it would decode into, which for float or
// 32-bit grey pages is an RGB one.
std::string tiff_color_mode(const std::string& path);

// Decodes every strip or tile of every page. Any error libtiff reports fails
// the file, and so does a damaged JPEG stream inside it; warnings about tags
// libtiff does not know are the normal state of sound files and pass.
void decode_tiff_strictly(const std::string& path, std::uint64_t max_pixels, ContentTap* tap = nullptr);

// The first page as 8-bit RGBA rows, for a preview of layouts Qt's plug-in
// cannot show (32-bit integer or float samples, CMYK). `prepare(width, height)`
// returns the first row of a buffer of `height` rows of 4 * `width` bytes,
// `stride` bytes apart. Throws when the layout is not one it knows.
void read_tiff_rgba8(const std::string& path, std::uint64_t max_pixels,
                     const std::function<RgbaRows(int width, int height)>& prepare);

}  // namespace tavrel
