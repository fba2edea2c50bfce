/*
 * Writes a document's core properties as tags under keys the caller chooses, skipping empty ones.
 */
#include "formats/ooxml/core_properties.h"

#include "readers/w3c_date_time.h"

namespace tavrel {

void write_core_properties(const CoreProperties& core, const CorePropertyKeys& keys, TagMap& tags)
{
    const auto date = [](const std::string& value) { return value.empty() ? value : core_date_text(value); };
    // Values and keys are paired by position alone, so this order must match the one documented
    // for CorePropertyKeys.
    const std::string values[] = {
        core.creator, core.last_modified_by, date(core.created), date(core.modified), core.title,
        core.subject, core.description,      core.keywords,      core.category,       core.revision,
    };
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!values[i].empty())
            tags.set(std::string(keys[i]), values[i]);
}

}  // namespace tavrel
