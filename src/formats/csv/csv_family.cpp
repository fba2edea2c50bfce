#include "formats/csv/csv_family.h"

#include "formats/csv/csv_block.h"
#include "formats/csv/csv_check.h"
#include "formats/csv/csv_preview.h"

namespace tavrel {

const BlockHandler CSV_BLOCK{"csv", csv_block, "ParserError:CSV", 100};
const CheckHandler CSV_CHECK{"csv", check_csv, "ENCODING ERROR ⚠️", 40};
const PreviewHandler CSV_STEP{"table", PreviewStep::table, plan_csv};

namespace {

constexpr std::string_view KEYS[] = {"csv"};

const PreviewHandler* const PREVIEW[] = {&CSV_STEP};

const FormatRow ROWS[] = {
    {.name = "csv", .keys = KEYS, .block = &CSV_BLOCK, .check = &CSV_CHECK, .preview = PREVIEW,
     .icon = Icon::table},
};

const BlockHandler* const BLOCKS[] = {&CSV_BLOCK};
const CheckHandler* const CHECKS[] = {&CSV_CHECK};

}  // namespace

const FormatFamily CSV_FAMILY{"csv", ROWS, BLOCKS, CHECKS, PREVIEW};

}  // namespace tavrel
