#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// Every member with its size, as the ZIP listing shows them.
bool plan_seven_zip(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);
bool plan_rar(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
