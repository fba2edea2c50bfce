#include "formats/csv/csv_preview.h"

#include "core/utf8.h"
#include "formats/csv/csv_reader.h"

namespace tavrel {

bool plan_csv(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    // Emptied whether or not this step then shows it.
    plan.table_emptied = true;
    CsvReader reader(file.path(), Utf8Mode::lenient);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    // Every record is a row, a blank line too (a row without cells).
    for (std::size_t taken = 0; reader.next(fields); ++taken) {
        if (taken == PREVIEW_TABLE_ROWS)
            break;
        rows.push_back(fields);
    }
    if (rows.empty())
        return false;
    plan.rows = std::move(rows);
    plan.page = PreviewPage::table;
    return true;
}

}  // namespace tavrel
