#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

#include <functional>

namespace tavrel {

struct RgbaRows;

// The image scaled, up or down, to the largest size that fits the preview's
// box; false for a file no plug-in reads.
bool plan_image(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

// The same for an image another library decodes (HEIF, JPEG XL): `decode`
// hands the decoder's 8-bit RGBA rows to the fitting; false when it gives
// none. A FIFO or device is refused before the library sees the path.
using RgbaDecode = std::function<void(const std::function<RgbaRows(int width, int height)>& prepare)>;
bool plan_decoded_image(FileContext& file, const RgbaDecode& decode, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
