/*
 * Sends plain and compressed suffixes to the same tar handlers, so a name ending in just "gz" is
 * handled as tar too.
 */
#include "formats/tar/tar_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"tar", "gz", "bz2", "tgz", "xz", "zst", "tzst"};

constexpr std::string_view PREVIEW[] = {"tar"};

constexpr FormatRow ROWS[] = {
    {.name = "tar", .keys = KEYS, .block = "tar", .check = "tar", .preview = PREVIEW,
     .icon = Icon::archive},
};

}  // namespace

const FormatRows TAR_ROWS{"tar", ROWS};

}  // namespace tavrel
