/*
 * Binds the tar functions to the name "tar" that rows refer to, and bundles them as a family.
 */
#include "formats/tar/tar_family.h"

#include "formats/tar/tar_block.h"
#include "formats/tar/tar_check.h"
#include "formats/tar/tar_preview.h"

namespace tavrel {

const BlockHandler TAR_BLOCK{"tar", tar_block, "ParserError:TAR", 90};
// The check's 80 and the block's 90 are never compared, because the registry sorts checks and
// blocks separately.
const CheckHandler TAR_CHECK{"tar", check_tar, "CORRUPT ❌", 80};
const PreviewHandler TAR_STEP{"tar", PreviewStep::tar, plan_tar};

namespace {

const BlockHandler* const BLOCKS[] = {&TAR_BLOCK};
const CheckHandler* const CHECKS[] = {&TAR_CHECK};

const PreviewHandler* const STEPS[] = {&TAR_STEP};

}  // namespace

const FormatFamily TAR_FAMILY{"tar", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
