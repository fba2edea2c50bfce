#pragma once

#include "core/file_context.h"
#include "core/tag_map.h"

namespace tavrel {

// The properties and document statistics of an OpenDocument file's meta.xml.
void odf_block(FileContext& file, TagMap& tags);

}  // namespace tavrel
