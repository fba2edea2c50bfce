/*
 * Writes a workbook's tags: the sheet count and the sheet names joined by ", ", then the core
 * properties if there are any. The workbook is opened first, so if that throws, no tag has been
 * set.
 */
#include "formats/ooxml/workbook_block.h"

#include "formats/ooxml/core_properties.h"
#include "formats/ooxml/workbook_reader.h"

namespace tavrel {

void workbook_block(FileContext& file, TagMap& tags)
{
    const std::string& path = file.path();
    const WorkbookReader workbook(path);
    const auto& names = workbook.sheet_names();
    tags.set("Excel:SheetCount", std::to_string(names.size()));
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    tags.set("Excel:Worksheets", joined);

    const auto core = workbook.core_properties();
    // Without a core record the block ends here normally, its sheet tags already set.
    if (!core)
        return;
    static constexpr CorePropertyKeys KEYS = {
        "Excel:Author/Creator", "Excel:LastModifiedBy", "Excel:Created", "Excel:Modified",
        "Excel:Title",          "Excel:Subject",        "Excel:Description", "Excel:Keywords",
        "Excel:Category",       "Excel:Revision",
    };
    write_core_properties(*core, KEYS, tags);
}

}  // namespace tavrel
