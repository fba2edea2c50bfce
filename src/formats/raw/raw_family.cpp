/*
 * Binds the raw block, check and preview functions to the name "raw", which format rows use to
 * select them, and bundles them as one family for the registry to collect.
 */
#include "formats/raw/raw_family.h"

#include "formats/raw/raw_block.h"
#include "formats/raw/raw_check.h"
#include "formats/raw/raw_preview.h"

namespace tavrel {

// Beside the other images in every frame.
const BlockHandler RAW_BLOCK{"raw", raw_block, "ParserError:RAW", 47};
const CheckHandler RAW_CHECK{"raw", check_raw, "CORRUPT ❌", 17};
const PreviewHandler RAW_STEP{"raw", PreviewStep::image, plan_raw};

namespace {

const BlockHandler* const BLOCKS[] = {&RAW_BLOCK};
const CheckHandler* const CHECKS[] = {&RAW_CHECK};
const PreviewHandler* const STEPS[] = {&RAW_STEP};

}  // namespace

const FormatFamily RAW_FAMILY{"raw", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
