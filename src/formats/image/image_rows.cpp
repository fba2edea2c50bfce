#include "formats/image/image_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view RASTER[] = {"jpg", "jpeg", "png", "webp", "tiff", "bmp", "gif", "ico"};
constexpr std::string_view DRAWING[] = {"svg"};

constexpr std::string_view IMAGE_STEPS[] = {"image"};
// The preview shows a drawing's source when the SVG plug-in cannot draw it.
constexpr std::string_view DRAWING_STEPS[] = {"image", "text"};

constexpr FormatRow ROWS[] = {
    {.name = "raster image", .keys = RASTER, .block = "image", .check = "image",
     .preview = IMAGE_STEPS, .icon = Icon::image},
    // A drawing is text to the scan.
    {.name = "drawing", .keys = DRAWING, .block = "image", .check = "text",
     .preview = DRAWING_STEPS, .icon = Icon::image},
};

}  // namespace

const FormatRows IMAGE_ROWS{"image", ROWS};

}  // namespace tavrel
