#pragma once

#include "core/file_context.h"
#include "core/tag_map.h"

#include <string>
#include <string_view>

namespace tavrel {

// The Identification group, which the metadata engine writes for every file
// right after the File group: "Identification:MIMEType" and
// "Identification:Description", libmagic's reading of the file's first
// bytes. Throws with libmagic's message when it cannot tell.
void identification_block(FileContext& file, TagMap& tags);

// The "Scan:Warning" text for content that belongs to another family than
// the one the extension key names: "The content is a PNG image (image/png);
// the name says .jpg." Empty when the two agree, when the name names no
// family (no suffix, a key no family lists), when libmagic cannot tell
// (application/octet-stream, a type no family lists) or when it fails:
// a name is only contradicted by content known to be something else.
std::string content_mismatch(FileContext& file, std::string_view extension);

}  // namespace tavrel
