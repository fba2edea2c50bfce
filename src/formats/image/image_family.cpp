#include "formats/image/image_family.h"

#include "formats/image/image_block.h"
#include "formats/image/image_check.h"
#include "formats/image/image_preview.h"
#include "formats/text/text_family.h"

namespace tavrel {

const BlockHandler IMAGE_BLOCK{"image", image_block, "ParserError:Image", 40};
const CheckHandler IMAGE_CHECK{"image", check_image, "CORRUPT ❌", 10};
const PreviewHandler IMAGE_STEP{"image", PreviewStep::image, plan_image};

namespace {

constexpr std::string_view RASTER[] = {"jpg", "jpeg", "png", "webp", "tiff", "bmp", "gif", "ico"};
constexpr std::string_view DRAWING[] = {"svg"};

const PreviewHandler* const IMAGE_STEPS[] = {&IMAGE_STEP};
// The preview shows a drawing's source when the SVG plug-in cannot draw it.
const PreviewHandler* const DRAWING_STEPS[] = {&IMAGE_STEP, &TEXT_STEP};

const FormatRow ROWS[] = {
    {.name = "raster image", .keys = RASTER, .block = &IMAGE_BLOCK, .check = &IMAGE_CHECK,
     .preview = IMAGE_STEPS, .icon = Icon::image},
    // A drawing is text to the scan.
    {.name = "drawing", .keys = DRAWING, .block = &IMAGE_BLOCK, .check = &TEXT_CHECK,
     .preview = DRAWING_STEPS, .icon = Icon::image},
};

const BlockHandler* const BLOCKS[] = {&IMAGE_BLOCK};
const CheckHandler* const CHECKS[] = {&IMAGE_CHECK};

}  // namespace

const FormatFamily IMAGE_FAMILY{"image", ROWS, BLOCKS, CHECKS, IMAGE_STEPS};

}  // namespace tavrel
