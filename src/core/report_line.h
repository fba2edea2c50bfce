#pragma once

#include "core/tag_map.h"

#include <string>
#include <string_view>

namespace tavrel {

// Appends one report line, the form in which every front end writes a file's
// results:
//   {"file":FILE,"metadata":{...},"integrity":{...}MORE}\n
// `more_members` is put in verbatim before the closing brace, each member with
// its leading comma (the command line's ,"preview":{...}).
// In the JSON form below an empty text leaves its member out: a run that
// asked for one engine alone.
void append_report_line(std::string& out, std::string_view file, const TagMap& metadata,
                        const TagMap& integrity, std::string_view more_members = {});

// The same line from the two objects' JSON texts, as the scan workers send
// them; the TagMap form above writes its maps and comes here.
void append_report_line_json(std::string& out, std::string_view file,
                             std::string_view metadata_json, std::string_view integrity_json,
                             std::string_view more_members = {});

}  // namespace tavrel
