#include "core/report_line.h"

#include "core/json_text.h"

namespace tavrel {

void append_report_line(std::string& out, std::string_view file, const TagMap& metadata,
                        const TagMap& integrity, std::string_view more_members)
{
    out += "{\"file\":";
    append_json_string(out, file);
    out += ",\"metadata\":";
    append_json_object(out, metadata);
    out += ",\"integrity\":";
    append_json_object(out, integrity);
    out += more_members;
    out += "}\n";
}

}  // namespace tavrel
