/*
 * Ties the EPUB block, check and preview functions to their handler names and groups them as one
 * family; the block and check answer to "epub", and so does the document preview step.
 */
#include "formats/epub/epub_family.h"

#include "formats/epub/epub_block.h"
#include "formats/epub/epub_check.h"
#include "formats/epub/epub_preview.h"

namespace tavrel {

const BlockHandler EPUB_BLOCK{"epub", epub_block, "ParserError:EPUB", 36};
const CheckHandler EPUB_CHECK{"epub", check_epub, "CORRUPT ❌", 36};
const PreviewHandler EPUB_STEP{"epub", PreviewStep::document, plan_epub};

namespace {

const BlockHandler* const BLOCKS[] = {&EPUB_BLOCK};
const CheckHandler* const CHECKS[] = {&EPUB_CHECK};
const PreviewHandler* const STEPS[] = {&EPUB_STEP};

}  // namespace

const FormatFamily EPUB_FAMILY{"epub", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
