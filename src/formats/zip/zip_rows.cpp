/*
 * Describes ZIP as a single compile-time row that refers to its block, check and preview by name;
 * unlike TOML's, it sets no availability.
 */
#include "formats/zip/zip_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"zip"};

constexpr std::string_view PREVIEW[] = {"zip"};

constexpr FormatRow ROWS[] = {
    {.name = "zip", .keys = KEYS, .block = "zip", .check = "zip", .preview = PREVIEW,
     .icon = Icon::archive},
};

}  // namespace

const FormatRows ZIP_ROWS{"zip", ROWS};

}  // namespace tavrel
