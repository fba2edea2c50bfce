#include "formats/text/text_family.h"

#include "formats/text/text_block.h"
#include "formats/text/text_check.h"
#include "formats/text/text_preview.h"

namespace tavrel {

const BlockHandler TEXT_BLOCK{"text", text_block, "ParserError:Text", 110};
const CheckHandler TEXT_CHECK{"text", check_text, "ENCODING ERROR ⚠️", 110};
// Plain text needs no optional reader, so no flag stops this step: a TOML
// file shows as text without the TOML parser.
const PreviewHandler TEXT_STEP{"text", PreviewStep::text, plan_text, false};

namespace {

const BlockHandler* const BLOCKS[] = {&TEXT_BLOCK};
const CheckHandler* const CHECKS[] = {&TEXT_CHECK};

const PreviewHandler* const STEPS[] = {&TEXT_STEP};

}  // namespace

const FormatFamily TEXT_FAMILY{"text", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
