#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The text of the first chapter in reading order that has any.
bool plan_epub(FileContext& file, PreviewImageData, PreviewPlan& plan);

}  // namespace tavrel
