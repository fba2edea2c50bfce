#include "formats/json/json_block.h"

#include "core/join.h"
#include "core/utf8.h"
#include "formats/json/json_parser.h"

namespace tavrel {

void json_block(FileContext& file, TagMap& tags)
{
    // Valid UTF-8 decodes the same strictly and leniently, so the check's
    // strict pass serves here too; only a file that is not UTF-8 is read
    // again, leniently, as this block reads it.
    const JsonReading& reading = shared_json_reading(file);
    JsonOutline lenient;
    if (reading.strict_failure)
        lenient = parse_json_file(file.path(), Utf8Mode::lenient);
    else if (reading.parse_failure)
        std::rethrow_exception(reading.parse_failure);
    const JsonOutline& outline = reading.strict_failure ? lenient : reading.outline;
    tags.set("JSON:RootType", std::string(json_kind_word(outline.root)));
    if (outline.root == JsonKind::object) {
        tags.set("JSON:TopLevelKeys", std::to_string(outline.root_member_count));
        tags.set("JSON:KeyNames", join(outline.root_member_names, ", "));
    } else if (outline.root == JsonKind::array) {
        tags.set("JSON:ArrayLength", std::to_string(outline.array_length));
        if (outline.first_element_is_object)
            tags.set("JSON:FirstItemKeys", join(outline.first_element_names, ", "));
    }
}

}  // namespace tavrel
