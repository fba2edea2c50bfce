#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The embedded preview the camera wrote, fitted to the preview's box.
bool plan_raw(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
