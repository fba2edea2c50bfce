#include "formats/toml/toml_family.h"

#include "formats/toml/toml_block.h"
#include "formats/toml/toml_check.h"
#include "formats/text/text_family.h"

namespace tavrel {

const BlockHandler TOML_BLOCK{"toml", toml_block, "ParserError:TOML", 70};
const CheckHandler TOML_CHECK{"toml", check_toml, "SYNTAX ERROR ❌", 100};

namespace {

constexpr std::string_view KEYS[] = {"toml"};

const PreviewHandler* const PREVIEW[] = {&TEXT_STEP};

const FormatRow ROWS[] = {
    {.name = "toml", .keys = KEYS, .block = &TOML_BLOCK, .check = &TOML_CHECK, .preview = PREVIEW,
     .icon = Icon::code, .available = toml_available},
};

const BlockHandler* const BLOCKS[] = {&TOML_BLOCK};
const CheckHandler* const CHECKS[] = {&TOML_CHECK};

}  // namespace

const FormatFamily TOML_FAMILY{"toml", ROWS, BLOCKS, CHECKS};

}  // namespace tavrel
