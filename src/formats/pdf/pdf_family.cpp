/*
 * Binds the PDF tag, check and preview functions to handler records and gathers those, through
 * one-entry pointer arrays, into one family.
 */
#include "formats/pdf/pdf_family.h"

#include "formats/pdf/pdf_block.h"
#include "formats/pdf/pdf_check.h"
#include "formats/pdf/pdf_preview.h"

namespace tavrel {

// Const alone would give these names internal linkage; the header's extern declarations keep them
// visible elsewhere.
const BlockHandler PDF_BLOCK{"pdf", pdf_block, "ParserError:PDF", 50};
const CheckHandler PDF_CHECK{"pdf", check_pdf, "CORRUPT ❌", 50};
const PreviewHandler PDF_STEP{"pdf", PreviewStep::pdf, plan_pdf};

namespace {

const BlockHandler* const BLOCKS[] = {&PDF_BLOCK};
const CheckHandler* const CHECKS[] = {&PDF_CHECK};

const PreviewHandler* const STEPS[] = {&PDF_STEP};

}  // namespace

const FormatFamily PDF_FAMILY{"pdf", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
