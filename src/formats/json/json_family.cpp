#include "formats/json/json_family.h"

#include "formats/json/json_block.h"
#include "formats/json/json_check.h"
#include "formats/text/text_family.h"

namespace tavrel {

const BlockHandler JSON_BLOCK{"json", json_block, "ParserError:JSON", 60};
const CheckHandler JSON_CHECK{"json", check_json, "SYNTAX ERROR ❌", 90};

namespace {

constexpr std::string_view KEYS[] = {"json"};

const PreviewHandler* const PREVIEW[] = {&TEXT_STEP};

const FormatRow ROWS[] = {
    {.name = "json", .keys = KEYS, .block = &JSON_BLOCK, .check = &JSON_CHECK, .preview = PREVIEW,
     .icon = Icon::code},
};

const BlockHandler* const BLOCKS[] = {&JSON_BLOCK};
const CheckHandler* const CHECKS[] = {&JSON_CHECK};

}  // namespace

const FormatFamily JSON_FAMILY{"json", ROWS, BLOCKS, CHECKS};

}  // namespace tavrel
