#include "formats/media/media_family.h"

#include "formats/media/media_block.h"
#include "formats/media/media_check.h"

namespace tavrel {

// The media block takes every file, whatever its key; it runs last, as a
// scan worker starts MediaInfo's parse ahead, and its entries come first.
const BlockHandler MEDIA_BLOCK{"media", media_block, "ParserWarning:MediaInfo", 10, true, true};
const CheckHandler MEDIA_CHECK{"media", check_media, "CORRUPT ❌", 60};

namespace {

const BlockHandler* const BLOCKS[] = {&MEDIA_BLOCK};
const CheckHandler* const CHECKS[] = {&MEDIA_CHECK};

}  // namespace

const FormatFamily MEDIA_FAMILY{"media", BLOCKS, CHECKS};

}  // namespace tavrel
