#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// Every member's name.
bool plan_tar(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
