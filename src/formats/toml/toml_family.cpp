/*
 * Binds the TOML block and check functions to named handlers and groups them by pointer in one
 * family, which is given no preview steps.
 */
#include "formats/toml/toml_family.h"

#include "formats/toml/toml_block.h"
#include "formats/toml/toml_check.h"

namespace tavrel {

const BlockHandler TOML_BLOCK{"toml", toml_block, "ParserError:TOML", 70};
const CheckHandler TOML_CHECK{"toml", check_toml, "SYNTAX ERROR ❌", 100};

namespace {

const BlockHandler* const BLOCKS[] = {&TOML_BLOCK};
const CheckHandler* const CHECKS[] = {&TOML_CHECK};

}  // namespace

const FormatFamily TOML_FAMILY{"toml", BLOCKS, CHECKS};

}  // namespace tavrel
