/*
 * Maps the OpenDocument file keys to the block, check and preview step named "odf". The three rows
 * differ in name, keys and icon; only spreadsheets get the table icon.
 */
#include "formats/odf/odf_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view TEXT[] = {"odt", "ott"};
constexpr std::string_view SPREADSHEET[] = {"ods", "ots"};
constexpr std::string_view PRESENTATION[] = {"odp", "otp"};

constexpr std::string_view STEPS[] = {"odf"};

constexpr FormatRow ROWS[] = {
    {.name = "opendocument text", .keys = TEXT, .block = "odf", .check = "odf", .preview = STEPS,
     .icon = Icon::document},
    {.name = "opendocument spreadsheet", .keys = SPREADSHEET, .block = "odf", .check = "odf", .preview = STEPS,
     .icon = Icon::table},
    {.name = "opendocument presentation", .keys = PRESENTATION, .block = "odf", .check = "odf", .preview = STEPS,
     .icon = Icon::document},
};

}  // namespace

// The extern declaration in the header gives this constant external linkage; alone, it would be
// local to this file.
const FormatRows ODF_ROWS{"odf", ROWS};

}  // namespace tavrel
