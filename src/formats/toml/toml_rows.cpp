/*
 * Describes TOML as a single compile-time row that refers to its block, check and preview by name
 * and carries toml_available as its availability.
 */
#include "formats/toml/toml_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"toml"};

constexpr std::string_view PREVIEW[] = {"text"};

constexpr FormatRow ROWS[] = {
    {.name = "toml", .keys = KEYS, .block = "toml", .check = "toml", .preview = PREVIEW,
     .icon = Icon::code, .available = toml_available},
};

}  // namespace

const FormatRows TOML_ROWS{"toml", ROWS};

}  // namespace tavrel
