/*
 * Declares the catalog rows that tie the 7z and rar keys to their block, check, preview and icon.
 */
#include "formats/archive/archive_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view SEVEN_ZIP_KEYS[] = {"7z"};
constexpr std::string_view RAR_KEYS[] = {"rar"};

constexpr std::string_view SEVEN_ZIP_PREVIEW[] = {"7z"};
constexpr std::string_view RAR_PREVIEW[] = {"rar"};

// The block, check and preview names are the strings the archive family's handlers carry.
constexpr FormatRow ROWS[] = {
    {.name = "7z", .keys = SEVEN_ZIP_KEYS, .block = "7z", .check = "7z", .preview = SEVEN_ZIP_PREVIEW,
     .icon = Icon::archive},
    {.name = "rar", .keys = RAR_KEYS, .block = "rar", .check = "rar", .preview = RAR_PREVIEW,
     .icon = Icon::archive},
};

}  // namespace

const FormatRows ARCHIVE_ROWS{"archive", ROWS};

}  // namespace tavrel
