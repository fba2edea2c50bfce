/*
 * Binds the image block, check and preview functions to the name "image", the word the rows in
 * image_rows.cpp use, and groups them in one family.
 */
#include "formats/image/image_family.h"

#include "formats/image/image_block.h"
#include "formats/image/image_check.h"
#include "formats/image/image_preview.h"

namespace tavrel {

// The header's extern declarations give these constants external linkage; a namespace-scope const
// is otherwise local to its file.
const BlockHandler IMAGE_BLOCK{"image", image_block, "ParserError:Image", 40};
const CheckHandler IMAGE_CHECK{"image", check_image, "CORRUPT ❌", 10};
const PreviewHandler IMAGE_STEP{"image", PreviewStep::image, plan_image};

namespace {

const BlockHandler* const BLOCKS[] = {&IMAGE_BLOCK};
const CheckHandler* const CHECKS[] = {&IMAGE_CHECK};

const PreviewHandler* const STEPS[] = {&IMAGE_STEP};

}  // namespace

const FormatFamily IMAGE_FAMILY{"image", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
