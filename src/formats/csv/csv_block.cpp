#include "formats/csv/csv_block.h"

#include "core/join.h"
#include "formats/csv/csv_reader.h"

#include <vector>

namespace tavrel {

void csv_block(FileContext& file, TagMap& tags)
{
    const std::string& path = file.path();
    std::vector<std::string> first;
    bool any = false;
    {
        CsvReader reader(path, Utf8Mode::lenient);
        // Only the first record shows, but up to five are read, so a file
        // whose first lines are unreadable fails here as it would in a viewer.
        std::vector<std::string> record;
        for (int taken = 0; taken < 5 && reader.next(record); ++taken) {
            if (taken == 0) {
                first = std::move(record);
                any = true;
            }
        }
    }
    if (!any)
        return;
    tags.set("CSV:ColumnCount", std::to_string(first.size()));
    tags.set("CSV:HeaderRow", join(first, ", ", 20));
}

}  // namespace tavrel
