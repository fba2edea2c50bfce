/*
 * Ties the key "json" to the block and check named "json" and to the preview named "text".
 */
#include "formats/json/json_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"json"};

constexpr std::string_view PREVIEW[] = {"text"};

constexpr FormatRow ROWS[] = {
    {.name = "json", .keys = KEYS, .block = "json", .check = "json", .preview = PREVIEW,
     .icon = Icon::code},
};

}  // namespace

const FormatRows JSON_ROWS{"json", ROWS};

}  // namespace tavrel
