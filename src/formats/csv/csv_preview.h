#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The first records as a table; false for a file without any.
bool plan_csv(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
