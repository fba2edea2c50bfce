/*
 * Ties the HEIF metadata block, integrity check and preview step into one family record. The
 * family points to the arrays and these point to the handlers; the extern declarations in the
 * included header give the const objects external linkage.
 */
#include "formats/heif/heif_family.h"

#include "formats/heif/heif_block.h"
#include "formats/heif/heif_check.h"
#include "formats/heif/heif_preview.h"

namespace tavrel {

// Beside the other images in every frame.
const BlockHandler HEIF_BLOCK{"heif", heif_block, "ParserError:HEIF", 45};
const CheckHandler HEIF_CHECK{"heif", check_heif, "CORRUPT ❌", 15};
const PreviewHandler HEIF_STEP{"heif", PreviewStep::image, plan_heif};

namespace {

const BlockHandler* const BLOCKS[] = {&HEIF_BLOCK};
const CheckHandler* const CHECKS[] = {&HEIF_CHECK};

const PreviewHandler* const STEPS[] = {&HEIF_STEP};

}  // namespace

const FormatFamily HEIF_FAMILY{"heif", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
