/*
 * Holds one constant row that ties four file keys to the block, check and preview step named
 * "heif".
 */
#include "formats/heif/heif_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"heic", "heif", "hif", "avif"};

constexpr std::string_view PREVIEW[] = {"heif"};

constexpr FormatRow ROWS[] = {
    {.name = "heif image", .keys = KEYS, .block = "heif", .check = "heif", .preview = PREVIEW,
     .icon = Icon::image},
};

}  // namespace

const FormatRows HEIF_ROWS{"heif", ROWS};

}  // namespace tavrel
