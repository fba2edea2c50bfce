#pragma once

#include "formats/format_family.h"

namespace tavrel {

// EPUB 2 and 3 books.
extern const FormatFamily EPUB_FAMILY;

}  // namespace tavrel
