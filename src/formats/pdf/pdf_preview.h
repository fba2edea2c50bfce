#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The text of the first pages, each under its marker.
bool plan_pdf(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
