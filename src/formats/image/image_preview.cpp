#include "formats/image/image_preview.h"

#include "core/content_file.h"
#include "readers/image_reader.h"

#include <optional>

namespace tavrel {

bool plan_image(FileContext& file, PreviewImageData image_data, PreviewPlan& plan)
{
    // Read quietly (Qt's plug-ins and the libraries under them would warn
    // about damage they decode past) and scaled once, up or down, so only
    // the shown size is kept; no image falls through.
    std::optional<PreviewImage> image = read_preview_image(file.path(), IMAGE_BOX_WIDTH, IMAGE_BOX_HEIGHT,
                                                           image_data == PreviewImageData::png);
    if (!image)
        return false;
    plan.page = PreviewPage::image;
    plan.width = image->width;
    plan.height = image->height;
    plan.image_png = std::move(image->png);
    return true;
}

bool plan_decoded_image(FileContext& file, const RgbaDecode& decode, PreviewImageData image_data, PreviewPlan& plan)
{
    { ContentFile refuse_special(file.path()); }
    std::optional<PreviewImage> image =
        fit_decoded_preview(decode, IMAGE_BOX_WIDTH, IMAGE_BOX_HEIGHT, image_data == PreviewImageData::png);
    if (!image)
        return false;
    plan.page = PreviewPage::image;
    plan.width = image->width;
    plan.height = image->height;
    plan.image_png = std::move(image->png);
    return true;
}

}  // namespace tavrel
