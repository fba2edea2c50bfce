#pragma once

#include "integrity/integrity_check.h"

#include <string>

namespace tavrel {

// Reads the image's header, then, in a second open, decodes every pixel with
// a decoder that fails on damage. Throws with the decoder's message.
CheckOutcome check_image(const std::string& path);

}  // namespace tavrel
