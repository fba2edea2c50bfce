#pragma once

#include "formats/format_family.h"

namespace tavrel {

// PDF: Poppler for text and the document's Info, qpdf for every object.

extern const BlockHandler PDF_BLOCK;
extern const CheckHandler PDF_CHECK;
extern const PreviewHandler PDF_STEP;
extern const FormatFamily PDF_FAMILY;

}  // namespace tavrel
