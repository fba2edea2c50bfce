/*
 * Describes the PDF format as one constant row whose key, block, check and preview all use "pdf".
 */
#include "formats/pdf/pdf_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"pdf"};

constexpr std::string_view PREVIEW[] = {"pdf"};

constexpr FormatRow ROWS[] = {
    {.name = "pdf", .keys = KEYS, .block = "pdf", .check = "pdf", .preview = PREVIEW,
     .icon = Icon::pdf},
};

}  // namespace

const FormatRows PDF_ROWS{"pdf", ROWS};

}  // namespace tavrel
