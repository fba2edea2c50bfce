/*
 * Binds the ZIP block, check and preview functions to named handlers and groups them in one
 * family. The handlers are visible through the header, while the pointer arrays stay private here.
 */
#include "formats/zip/zip_family.h"

#include "formats/zip/zip_block.h"
#include "formats/zip/zip_check.h"
#include "formats/zip/zip_preview.h"

namespace tavrel {

const BlockHandler ZIP_BLOCK{"zip", zip_block, "ParserError:ZIP", 80};
const CheckHandler ZIP_CHECK{"zip", check_zip, "CORRUPT ❌", 70};
const PreviewHandler ZIP_STEP{"zip", PreviewStep::zip, plan_zip};

namespace {

const BlockHandler* const BLOCKS[] = {&ZIP_BLOCK};
const CheckHandler* const CHECKS[] = {&ZIP_CHECK};

// Fills the fourth field, which the TOML family leaves out.
const PreviewHandler* const STEPS[] = {&ZIP_STEP};

}  // namespace

const FormatFamily ZIP_FAMILY{"zip", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
