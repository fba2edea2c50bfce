/*
 * Ties the OpenDocument block, check and preview handlers into one family object. The name "odf"
 * given to each is the text the rows in odf_rows.cpp use, so change both together.
 */
#include "formats/odf/odf_family.h"

#include "formats/odf/odf_block.h"
#include "formats/odf/odf_check.h"
#include "formats/odf/odf_preview.h"

namespace tavrel {

const BlockHandler ODF_BLOCK{"odf", odf_block, "ParserError:ODF", 35};
const CheckHandler ODF_CHECK{"odf", check_odf, "CORRUPT ❌", 35};
const PreviewHandler ODF_STEP{"odf", PreviewStep::document, plan_odf};

namespace {

const BlockHandler* const BLOCKS[] = {&ODF_BLOCK};
const CheckHandler* const CHECKS[] = {&ODF_CHECK};
const PreviewHandler* const STEPS[] = {&ODF_STEP};

}  // namespace

const FormatFamily ODF_FAMILY{"odf", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
