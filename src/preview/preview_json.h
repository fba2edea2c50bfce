#pragma once

#include "preview/preview_plan.h"

#include <string>

namespace tavrel {

// Appends the plan as the command line's compact JSON object: {"page":...}
// and the members of that page (status: text and style; image: width and
// height; table: rows; text and hex: text; media: source). The status style
// is the one a freshly built panel ends with.
void append_preview_json(std::string& out, const PreviewPlan& plan);

}  // namespace tavrel
