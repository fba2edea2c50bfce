#pragma once

#include "core/availability.h"
#include "core/file_context.h"
#include "model/preview_plan.h"

#include <string>

namespace tavrel {

// Reads the file at `path` (file-system bytes) as the live preview does and
// decides its page, trying the steps from `from` on. Never throws: a failing
// step falls through to the next one and the hex step reports its own failure.
PreviewPlan plan_preview(const std::string& path, const Availability& flags,
                         PreviewStep from = PreviewStep::missing,
                         PreviewImageData image_data = PreviewImageData::size_only);

// The same over a file's reading context, shared with the engines.
PreviewPlan plan_preview(FileContext& file, const Availability& flags,
                         PreviewStep from = PreviewStep::missing,
                         PreviewImageData image_data = PreviewImageData::size_only);

}  // namespace tavrel
