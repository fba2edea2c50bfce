#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

// Full decoders that fail where a lenient one would shrug: libjpeg-turbo
// stopping on its first warning and libpng checking every chunk's CRC. Both
// throw std::runtime_error with the decoder's own message, and both refuse an
// image that declares more than `max_pixels` pixels before any pixel memory
// is taken.

// `jpeg` is the whole file.
void decode_jpeg_strictly(std::string_view jpeg, std::uint64_t max_pixels);

// Streams the file row by row, so memory stays at one row whatever the size.
void decode_png_strictly(const std::string& path, std::uint64_t max_pixels);

}  // namespace tavrel
