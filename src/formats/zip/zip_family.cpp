#include "formats/zip/zip_family.h"

#include "formats/zip/zip_block.h"
#include "formats/zip/zip_check.h"
#include "formats/zip/zip_preview.h"

namespace tavrel {

const BlockHandler ZIP_BLOCK{"zip", zip_block, "ParserError:ZIP", 80};
const CheckHandler ZIP_CHECK{"zip", check_zip, "CORRUPT ❌", 70};
const PreviewHandler ZIP_STEP{"zip", PreviewStep::zip, plan_zip};

namespace {

constexpr std::string_view KEYS[] = {"zip"};

const PreviewHandler* const PREVIEW[] = {&ZIP_STEP};

const FormatRow ROWS[] = {
    {.name = "zip", .keys = KEYS, .block = &ZIP_BLOCK, .check = &ZIP_CHECK, .preview = PREVIEW,
     .icon = Icon::archive},
};

const BlockHandler* const BLOCKS[] = {&ZIP_BLOCK};
const CheckHandler* const CHECKS[] = {&ZIP_CHECK};

}  // namespace

const FormatFamily ZIP_FAMILY{"zip", ROWS, BLOCKS, CHECKS, PREVIEW};

}  // namespace tavrel
