/*
 * Ties the CSV functions to the handler names that the format row in csv_rows.cpp uses, "csv" and
 * "csv table", so both sides must change together when one is renamed.
 */
#include "formats/csv/csv_family.h"

#include "formats/csv/csv_block.h"
#include "formats/csv/csv_check.h"
#include "formats/csv/csv_preview.h"

namespace tavrel {

const BlockHandler CSV_BLOCK{"csv", csv_block, "ParserError:CSV", 100};
const CheckHandler CSV_CHECK{"csv", check_csv, "ENCODING ERROR ⚠️", 40};
const PreviewHandler CSV_STEP{"csv table", PreviewStep::table, plan_csv};

namespace {

const BlockHandler* const BLOCKS[] = {&CSV_BLOCK};
const CheckHandler* const CHECKS[] = {&CSV_CHECK};

const PreviewHandler* const STEPS[] = {&CSV_STEP};

}  // namespace

const FormatFamily CSV_FAMILY{"csv", BLOCKS, CHECKS, STEPS};

}  // namespace tavrel
