#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The primary image, fitted to the preview's box.
bool plan_heif(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
