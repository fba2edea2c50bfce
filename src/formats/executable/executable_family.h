#pragma once

#include "formats/format_family.h"

namespace tavrel {

// Programs and libraries: nothing of them is read, only refused.

extern const FormatFamily EXECUTABLE_FAMILY;

}  // namespace tavrel
