#include "formats/toml/toml_block.h"

#include "core/join.h"
#include "formats/toml/toml_document.h"

namespace tavrel {

void toml_block(FileContext& file, TagMap& tags)
{
    // Read and parsed once per file, for this block and the check alike:
    // both read the text strictly.
    const std::vector<std::string>& keys = shared_toml_keys(file).names;
    tags.set("TOML:TopLevelSections", std::to_string(keys.size()));
    tags.set("TOML:SectionNames", join(keys, ", ", 20));
}

}  // namespace tavrel
