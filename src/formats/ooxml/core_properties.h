#pragma once

#include "core/tag_map.h"
#include "formats/ooxml/ooxml_package.h"

#include <array>
#include <string_view>

namespace tavrel {

// The keys under which a block writes the ten core properties, in the order
// creator, last modified by, created, modified, title, subject, description,
// keywords, category, revision.
using CorePropertyKeys = std::array<std::string_view, 10>;

// Writes each property that is present (not empty) under its key, in that
// order; the two dates as date-time text.
void write_core_properties(const CoreProperties& core, const CorePropertyKeys& keys, TagMap& tags);

}  // namespace tavrel
