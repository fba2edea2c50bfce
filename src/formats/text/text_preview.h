#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The file's first characters, decoded leniently.
bool plan_text(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
