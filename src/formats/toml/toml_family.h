#pragma once

#include "formats/format_family.h"

namespace tavrel {

// TOML documents; they preview as their text, with or without the parser.

extern const BlockHandler TOML_BLOCK;
extern const CheckHandler TOML_CHECK;
extern const FormatFamily TOML_FAMILY;

}  // namespace tavrel
