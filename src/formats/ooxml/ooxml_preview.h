#pragma once

#include "core/file_context.h"
#include "model/preview_plan.h"

namespace tavrel {

// The first sheet's rows, those with cells, as a table; and a document's
// paragraphs as text.
bool plan_workbook_table(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);
bool plan_document(FileContext& file, PreviewImageData image_data, PreviewPlan& plan);

}  // namespace tavrel
