#include "formats/archive/archive_family.h"

#include "formats/archive/archive_block.h"
#include "formats/archive/archive_check.h"
#include "formats/archive/archive_preview.h"

namespace tavrel {

// Between ZIP and tar in every frame; listings take the archive listings'
// place in the routing.
const BlockHandler SEVEN_ZIP_BLOCK{"7z", seven_zip_block, "ParserError:7Z", 85};
const BlockHandler RAR_BLOCK{"rar", rar_block, "ParserError:RAR", 86};
const CheckHandler SEVEN_ZIP_CHECK{"7z", check_seven_zip, "CORRUPT ❌", 75};
const CheckHandler RAR_CHECK{"rar", check_rar, "CORRUPT ❌", 76};
const PreviewHandler SEVEN_ZIP_STEP{"7z", PreviewStep::zip, plan_seven_zip};
const PreviewHandler RAR_STEP{"rar", PreviewStep::zip, plan_rar};

namespace {

const BlockHandler* const BLOCKS[] = {&SEVEN_ZIP_BLOCK, &RAR_BLOCK};
const CheckHandler* const CHECKS[] = {&SEVEN_ZIP_CHECK, &RAR_CHECK};

const PreviewHandler* const STEPS[] = {&SEVEN_ZIP_STEP, &RAR_STEP};

}  // namespace

const FormatFamily ARCHIVE_FAMILY{"archive", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
