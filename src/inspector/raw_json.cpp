/*
 * Writes a tag map as indented JSON text by hand, leaving keys and values to append_json_string.
 */
#include "inspector/raw_json.h"

#include "core/json_text.h"

namespace tavrel {

std::string raw_json_text(const TagMap& tags)
{
    if (tags.empty())
        return {};
    std::string text = "{\n";
    std::size_t left = tags.size();
    for (const auto& [key, value] : tags) {
        text += "    ";
        append_json_string(text, key);
        text += ": ";
        append_json_string(text, value);
        // With two tags, left drops to 1 after the first, which gets a comma, and to 0 after the
        // last, which gets none.
        if (--left > 0)
            text += ',';
        text += '\n';
    }
    text += '}';
    return text;
}

}  // namespace tavrel
