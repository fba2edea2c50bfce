#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Encrypted files end at their headers. Otherwise every object is read and
// every stream decoded (qpdf), then every page's text extracted (Poppler).
// Lost content is damage: a file cut short, an object that cannot be found or
// parsed, a stream that does not decode, a page whose text cannot be read.
// Damage mended without loss (a rebuilt cross-reference table) leaves the
// file healthy with a warning saying what was mended.
CheckOutcome check_pdf(FileContext& file);

}  // namespace tavrel
