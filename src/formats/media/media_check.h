#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Asks MediaInfo for the tracks (shared with the media block through the
// context), requires at least one stream beside the general container track
// and a container that holds what it declares, then decodes every audio and
// video stream to its end, reporting progress in seconds.
CheckOutcome check_media(FileContext& file);

}  // namespace tavrel
