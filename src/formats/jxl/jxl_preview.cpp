#include "formats/jxl/jxl_preview.h"

#include "core/content_file.h"
#include "formats/jxl/jxl_reader.h"
#include "readers/image_reader.h"

namespace tavrel {

bool plan_jxl(FileContext& file, PreviewImageData image_data, PreviewPlan& plan)
{
    { ContentFile refuse_special(file.path()); }
    std::optional<PreviewImage> image = fit_decoded_preview(
        [&](const auto& prepare) { jxl_module().decode_first_rgba(file.path(), prepare); }, IMAGE_BOX_WIDTH,
        IMAGE_BOX_HEIGHT, image_data == PreviewImageData::png);
    if (!image)
        return false;
    plan.page = PreviewPage::image;
    plan.width = image->width;
    plan.height = image->height;
    plan.image_png = std::move(image->png);
    return true;
}

}  // namespace tavrel
