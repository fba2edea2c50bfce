/*
 * Plans the preview from the first frame alone: plan_decoded_image gets a callback that decodes
 * into rows its `prepare` supplies.
 */
#include "formats/jxl/jxl_preview.h"

#include "formats/jxl/jxl_reader.h"
#include "formats/image/image_preview.h"

namespace tavrel {

bool plan_jxl(FileContext& file, PreviewImageData image_data, PreviewPlan& plan)
{
    return plan_decoded_image(
        file, [&](const auto& prepare) { jxl_module().decode_first_rgba(file.path(), prepare); }, image_data, plan);
}

}  // namespace tavrel
