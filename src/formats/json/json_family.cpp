/*
 * Binds the JSON block and check functions to the name "json" and groups them in one family.
 */
#include "formats/json/json_family.h"

#include "formats/json/json_block.h"
#include "formats/json/json_check.h"

namespace tavrel {

const BlockHandler JSON_BLOCK{"json", json_block, "ParserError:JSON", 60};
const CheckHandler JSON_CHECK{"json", check_json, "SYNTAX ERROR ❌", 90};

namespace {

const BlockHandler* const BLOCKS[] = {&JSON_BLOCK};
const CheckHandler* const CHECKS[] = {&JSON_CHECK};

}  // namespace

// No third list: this family brings no preview step of its own.
const FormatFamily JSON_FAMILY{"json", BLOCKS, CHECKS};

}  // namespace tavrel
