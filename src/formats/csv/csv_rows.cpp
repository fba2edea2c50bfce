/*
 * Describes the csv format as constant data: its extension key, its icon and the names of its
 * handlers.
 */
#include "formats/csv/csv_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"csv"};

constexpr std::string_view PREVIEW[] = {"csv table"};

constexpr FormatRow ROWS[] = {
    {.name = "csv", .keys = KEYS, .block = "csv", .check = "csv", .preview = PREVIEW,
     .icon = Icon::table},
};

}  // namespace

const FormatRows CSV_ROWS{"csv", ROWS};

}  // namespace tavrel
