#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The first frame, fitted to the preview's box.
bool plan_jxl(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
