/*
 * Reads a TOML file as strict UTF-8 and records its top-level key count with the first 20 names.
 */
#include "engine/toml_block.h"

#include "core/utf8.h"
#include "readers/toml_document.h"

namespace tavrel {

void toml_block(FileContext& file, TagMap& tags)
{
    const std::string& path = file.path();
    const std::vector<std::string> keys =
        toml_top_level_keys(read_text_file(path, Utf8Mode::strict));
    std::string names;
    for (std::size_t i = 0; i < keys.size() && i < 20; ++i) {
        if (i > 0)
            names += ", ";
        names += keys[i];
    }
    // The count is uncapped: 25 keys give "25" here beside 20 names.
    tags.set("TOML:TopLevelSections", std::to_string(keys.size()));
    tags.set("TOML:SectionNames", names);
}

}  // namespace tavrel
