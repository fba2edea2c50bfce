#include "formats/ooxml/ooxml_preview.h"

#include "formats/ooxml/document_reader.h"
#include "formats/ooxml/workbook_reader.h"

namespace tavrel {

bool plan_workbook_table(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    // Emptied whether or not this step then shows it.
    plan.table_emptied = true;
    const WorkbookReader workbook(file.path());
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<std::string>> sheet = workbook.first_sheet_rows(PREVIEW_TABLE_ROWS + 1);
    // A row without cells keeps its number but is not shown.
    for (std::size_t number = 0; number < sheet.size() && number < PREVIEW_TABLE_ROWS; ++number)
        if (!sheet[number].empty())
            rows.push_back(std::move(sheet[number]));
    if (rows.empty())
        return false;
    plan.rows = std::move(rows);
    plan.page = PreviewPage::table;
    return true;
}

// Paragraphs with something to read, joined by line breaks; a document
// without any still shows, as an empty view. The shared digest holds the
// first characters of that text, as many as the view shows.
bool plan_document(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    static_assert(DOCUMENT_TEXT_CHARS == PREVIEW_TEXT_CHARS);
    plan.text = shared_document(file).visible_text;
    plan.page = PreviewPage::text;
    return true;
}

}  // namespace tavrel
