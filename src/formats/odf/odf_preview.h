#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// A text document's paragraphs, a spreadsheet's first sheet as a table, a
// presentation's slide titles; false for any other content.
bool plan_odf(FileContext& file, PreviewImageData, PreviewPlan& plan);

}  // namespace tavrel
