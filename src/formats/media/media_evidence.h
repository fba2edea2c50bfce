#pragma once

#include "formats/evidence.h"
#include "readers/media_decoder.h"

namespace tavrel {

// What decoding every stream proved of a media file. The file is only as
// well proved as its weakest stream: a FLAC track whose MD5 matched beside
// a video that has no checksum is a file fully decoded, no more.
Evidence media_evidence(const DecodedStreams& decoded);

}  // namespace tavrel
