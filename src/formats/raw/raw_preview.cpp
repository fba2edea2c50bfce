/*
 * Hands the image planner a callback around the raw module's preview decoder, so decoding happens
 * only when the planner calls it.
 */
#include "formats/raw/raw_preview.h"

#include "formats/image/image_preview.h"
#include "formats/raw/raw_reader.h"

namespace tavrel {

bool plan_raw(FileContext& file, PreviewImageData image_data, PreviewPlan& plan)
{
    return plan_decoded_image(
        file, [&](const auto& prepare) { raw_module().decode_preview_rgba(file.path(), prepare); }, image_data, plan);
}

}  // namespace tavrel
