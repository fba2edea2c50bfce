/*
 * Maps nine camera raw suffixes to the handlers named "raw". The strings must match the handlers'
 * names exactly, since the registry pairs them by comparison.
 */
#include "formats/raw/raw_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"cr2", "cr3", "nef", "arw", "dng", "orf", "rw2", "raf", "pef"};
constexpr std::string_view PREVIEW[] = {"raw"};

constexpr FormatRow ROWS[] = {
    {.name = "camera raw image", .keys = KEYS, .block = "raw", .check = "raw", .preview = PREVIEW,
     .icon = Icon::image},
};

}  // namespace

const FormatRows RAW_ROWS{"raw", ROWS};

}  // namespace tavrel
