#pragma once

#include "formats/evidence.h"

#include <string>

namespace tavrel {

// What a strict full decode of the image at `path` proved, told by the
// format its first bytes announce: checksums (PNG), a decoded compressed
// stream (JPEG, GIF, WebP, compressed TIFF, RLE BMP) or only the layout
// (uncompressed pixels).
Evidence image_evidence(const std::string& path);

}  // namespace tavrel
