#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Reads the image's header, then, in a second open, decodes every pixel with
// a decoder that fails on damage. Throws with the decoder's message; damage
// that cost no pixel leaves the file healthy with a warning.
CheckOutcome check_image(FileContext& file);

}  // namespace tavrel
