#pragma once

#include "formats/format_family.h"

namespace tavrel {

// Office Open XML packages: workbooks and word-processing documents.

extern const BlockHandler WORKBOOK_BLOCK;
extern const BlockHandler DOCX_BLOCK;
extern const CheckHandler WORKBOOK_CHECK;
extern const CheckHandler DOCUMENT_CHECK;
extern const PreviewHandler WORKBOOK_STEP;
extern const PreviewHandler DOCUMENT_STEP;
extern const FormatFamily OOXML_FAMILY;

}  // namespace tavrel
