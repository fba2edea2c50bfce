/*
 * Builds one JSON line per file by appending to the caller's string, which keeps its earlier
 * content. The map form serialises both maps and hands the texts to the JSON form, so the layout
 * is defined once.
 */
#include "core/report_line.h"

#include "core/json_text.h"

namespace tavrel {

void append_report_line(std::string& out, std::string_view file, const TagMap& metadata,
                        const TagMap& integrity, std::string_view more_members)
{
    std::string metadata_json, integrity_json;
    append_json_object(metadata_json, metadata);
    append_json_object(integrity_json, integrity);
    append_report_line_json(out, file, metadata_json, integrity_json, more_members);
}

void append_report_line_json(std::string& out, std::string_view file,
                             std::string_view metadata_json, std::string_view integrity_json,
                             std::string_view more_members)
{
    out += "{\"file\":";
    append_json_string(out, file);
    if (!metadata_json.empty()) {
        out += ",\"metadata\":";
        out += metadata_json;
    }
    if (!integrity_json.empty()) {
        out += ",\"integrity\":";
        out += integrity_json;
    }
    // Goes in unescaped, so the caller must supply valid JSON members.
    out += more_members;
    out += "}\n";
}

}  // namespace tavrel
