/*
 * Ties the key "jxl" to the block, check and preview that carry the same name.
 */
#include "formats/jxl/jxl_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"jxl"};
constexpr std::string_view PREVIEW[] = {"jxl"};

constexpr FormatRow ROWS[] = {
    {.name = "jpeg xl image", .keys = KEYS, .block = "jxl", .check = "jxl", .preview = PREVIEW, .icon = Icon::image},
};

}  // namespace

const FormatRows JXL_ROWS{"jxl", ROWS};

}  // namespace tavrel
