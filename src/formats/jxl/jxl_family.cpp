/*
 * Binds the JPEG XL block, check and preview functions to the key "jxl" and gathers them into one
 * family. The lists hold addresses, so the handlers must live as long as the family.
 */
#include "formats/jxl/jxl_family.h"

#include "formats/jxl/jxl_block.h"
#include "formats/jxl/jxl_check.h"
#include "formats/jxl/jxl_preview.h"

namespace tavrel {

const BlockHandler JXL_BLOCK{"jxl", jxl_block, "ParserError:JXL", 46};
const CheckHandler JXL_CHECK{"jxl", check_jxl, "CORRUPT ❌", 16};
const PreviewHandler JXL_STEP{"jxl", PreviewStep::image, plan_jxl};

namespace {

const BlockHandler* const BLOCKS[] = {&JXL_BLOCK};
const CheckHandler* const CHECKS[] = {&JXL_CHECK};
const PreviewHandler* const STEPS[] = {&JXL_STEP};

}  // namespace

const FormatFamily JXL_FAMILY{"jxl", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
