/*
 * Plans the preview by giving plan_decoded_image a callback that decodes the primary image into
 * the rows its prepare argument supplies.
 */
#include "formats/heif/heif_preview.h"

#include "formats/heif/heif_reader.h"
#include "formats/image/image_preview.h"

namespace tavrel {

bool plan_heif(FileContext& file, PreviewImageData image_data, PreviewPlan& plan)
{
    return plan_decoded_image(
        file, [&](const auto& prepare) { heif_module().decode_primary_rgba(file.path(), prepare); }, image_data, plan);
}

}  // namespace tavrel
