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
const PreviewHandler WORKBOOK_STEP{"table", PreviewStep::table, plan_workbook_table};
const PreviewHandler DOCUMENT_STEP{"document", PreviewStep::document, plan_document};

namespace {

constexpr std::string_view WORKBOOK[] = {"xlsx", "xlsm"};
constexpr std::string_view TEMPLATE[] = {"xltx"};
constexpr std::string_view MACRO_TEMPLATE[] = {"xltm"};
constexpr std::string_view WORD[] = {"docx", "docm"};
constexpr std::string_view OLD_WORD[] = {"doc"};

const PreviewHandler* const WORKBOOK_STEPS[] = {&WORKBOOK_STEP};
const PreviewHandler* const DOCUMENT_STEPS[] = {&DOCUMENT_STEP};

const FormatRow ROWS[] = {
    {.name = "workbook", .keys = WORKBOOK, .block = &WORKBOOK_BLOCK, .check = &WORKBOOK_CHECK,
     .preview = WORKBOOK_STEPS, .icon = Icon::table},
    // Templates are described but not previewed; the macro template is not
    // scanned either.
    {.name = "workbook template", .keys = TEMPLATE, .block = &WORKBOOK_BLOCK, .check = &WORKBOOK_CHECK,
     .icon = Icon::table},
    {.name = "macro workbook template", .keys = MACRO_TEMPLATE, .block = &WORKBOOK_BLOCK, .icon = Icon::table},
    {.name = "word document", .keys = WORD, .block = &DOCX_BLOCK, .check = &DOCUMENT_CHECK,
     .preview = DOCUMENT_STEPS, .icon = Icon::document, .available = docx_available},
    {.name = "legacy word document", .keys = OLD_WORD, .icon = Icon::document},
};

const BlockHandler* const BLOCKS[] = {&WORKBOOK_BLOCK, &DOCX_BLOCK};
const CheckHandler* const CHECKS[] = {&WORKBOOK_CHECK, &DOCUMENT_CHECK};
const PreviewHandler* const STEPS[] = {&WORKBOOK_STEP, &DOCUMENT_STEP};

}  // namespace

const FormatFamily OOXML_FAMILY{"ooxml", ROWS, BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
