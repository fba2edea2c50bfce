#pragma once

#include "model/preview_plan.h"
#include "scan/scan_client.h"

namespace tavrel {

// The preview plan a worker sent back, as the planner made it: the page and
// its members from the preview JSON, the scaled image's PNG, and the
// routing details (label style, emptied table, media error) from the route.
// A failure result (no route) reads as a status page in the normal look.
// Throws std::runtime_error on an answer that is not such JSON.
PreviewPlan preview_plan_from_result(const ScanResult& result);

// The request bits that start the preview's routing at `from`.
unsigned preview_from_bits(PreviewStep from);

}  // namespace tavrel
