/*
 * Defines the handlers for workbooks and word-processing documents and gathers them into one
 * family. Each handler pairs a name with a function, and the block and check handlers also carry a
 * failure label. The arrays hold pointers to the handlers, not copies. The names recur as strings
 * in ooxml_rows.cpp, so renaming one means changing both places.
 */
#include "formats/ooxml/ooxml_family.h"

#include "formats/ooxml/docx_block.h"
#include "formats/ooxml/document_check.h"
#include "formats/ooxml/ooxml_preview.h"
#include "formats/ooxml/workbook_block.h"
#include "formats/ooxml/workbook_check.h"

namespace tavrel {

const BlockHandler WORKBOOK_BLOCK{"workbook", workbook_block, "ParserError:ExcelMetadata", 20};
const BlockHandler DOCX_BLOCK{"docx", docx_block, "ParserError:DOCX", 30};
const CheckHandler WORKBOOK_CHECK{"workbook", check_workbook, "CORRUPT ❌", 20};
const CheckHandler DOCUMENT_CHECK{"document", check_document, "CORRUPT ❌", 30};
const PreviewHandler WORKBOOK_STEP{"workbook table", PreviewStep::table, plan_workbook_table};
const PreviewHandler DOCUMENT_STEP{"document", PreviewStep::document, plan_document};

namespace {

const BlockHandler* const BLOCKS[] = {&WORKBOOK_BLOCK, &DOCX_BLOCK};
const CheckHandler* const CHECKS[] = {&WORKBOOK_CHECK, &DOCUMENT_CHECK};
const PreviewHandler* const STEPS[] = {&WORKBOOK_STEP, &DOCUMENT_STEP};

}  // namespace

const FormatFamily OOXML_FAMILY{"ooxml", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
