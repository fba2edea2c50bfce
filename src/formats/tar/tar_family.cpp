#include "formats/tar/tar_family.h"

#include "formats/tar/tar_block.h"
#include "formats/tar/tar_check.h"
#include "formats/tar/tar_preview.h"

namespace tavrel {

const BlockHandler TAR_BLOCK{"tar", tar_block, "ParserError:TAR", 90};
const CheckHandler TAR_CHECK{"tar", check_tar, "CORRUPT ❌", 80};
const PreviewHandler TAR_STEP{"tar", PreviewStep::tar, plan_tar};

namespace {

constexpr std::string_view KEYS[] = {"tar", "gz", "bz2", "tgz", "xz"};
constexpr std::string_view OTHER_ARCHIVE[] = {"rar", "7z"};

const PreviewHandler* const PREVIEW[] = {&TAR_STEP};

const FormatRow ROWS[] = {
    {.name = "tar", .keys = KEYS, .block = &TAR_BLOCK, .check = &TAR_CHECK, .preview = PREVIEW,
     .icon = Icon::archive},
    {.name = "other archive", .keys = OTHER_ARCHIVE, .icon = Icon::archive},
};

const BlockHandler* const BLOCKS[] = {&TAR_BLOCK};
const CheckHandler* const CHECKS[] = {&TAR_CHECK};

}  // namespace

const FormatFamily TAR_FAMILY{"tar", ROWS, BLOCKS, CHECKS, PREVIEW};

}  // namespace tavrel
