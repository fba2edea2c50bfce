#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// DOCX group: the core properties present, then paragraph, section and word
// counts of the body.
void docx_block(FileContext& file, TagMap& tags);

// Maximal runs of characters that are not Unicode whitespace in UTF-8 text.
std::size_t count_words(std::string_view text);

}  // namespace tavrel
