#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The image scaled, up or down, to the largest size that fits the preview's
// box; false for a file no plug-in reads.
bool plan_image(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
