#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// Every member of the central directory with its size.
bool plan_zip(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
