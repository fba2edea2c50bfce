/*
 * Opens a workbook once and writes its sheet count and names, then the core properties that hold
 * text. A workbook without core properties ends after the sheet tags.
 */
#include "engine/workbook_block.h"

#include "readers/w3c_date_time.h"
#include "readers/workbook_reader.h"

namespace tavrel {

void workbook_block(const std::string& path, TagMap& tags)
{
    const WorkbookReader workbook(path);
    const auto& names = workbook.sheet_names();
    tags.set("Excel:SheetCount", std::to_string(names.size()));
    std::string joined;
    // The separator waits until joined holds text, so sheets A and B give "A, B".
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    tags.set("Excel:Worksheets", joined);

    const auto core = workbook.core_properties();
    if (!core)
        return;
    // An empty date skips core_date_text and stays empty, so the loop below drops it like the
    // other empty properties.
    const std::pair<const char*, std::string> rows[] = {
        {"Excel:Author/Creator", core->creator},
        {"Excel:LastModifiedBy", core->last_modified_by},
        {"Excel:Created", core->created.empty() ? std::string() : core_date_text(core->created)},
        {"Excel:Modified", core->modified.empty() ? std::string() : core_date_text(core->modified)},
        {"Excel:Title", core->title},
        {"Excel:Subject", core->subject},
        {"Excel:Description", core->description},
        {"Excel:Keywords", core->keywords},
        {"Excel:Category", core->category},
        {"Excel:Revision", core->revision},
    };
    for (const auto& [key, value] : rows)
        if (!value.empty())
            tags.set(key, value);
}

}  // namespace tavrel
