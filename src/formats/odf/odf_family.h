#pragma once

#include "formats/format_family.h"

namespace tavrel {

// OpenDocument text, spreadsheets and presentations and their templates.
extern const FormatFamily ODF_FAMILY;

}  // namespace tavrel
