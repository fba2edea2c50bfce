/*
 * Moves the content read from content.xml into the preview plan, as a text page or a table page;
 * false means that no page was set.
 */
#include "formats/odf/odf_preview.h"

#include "formats/odf/odf_package.h"

namespace tavrel {

bool plan_odf(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    OdfContent content = read_odf_content(file);
    switch (content.kind) {
    case OdfContent::Kind::text:
    case OdfContent::Kind::presentation:
        plan.text = std::move(content.text);
        plan.page = PreviewPage::text;
        return true;
    case OdfContent::Kind::spreadsheet:
        // Set before the check for rows, so a sheet without any still leaves this mark on the plan
        // although the result is false.
        plan.table_emptied = true;
        if (content.rows.empty())
            return false;
        plan.rows = std::move(content.rows);
        plan.page = PreviewPage::table;
        return true;
    case OdfContent::Kind::other:
        break;
    }
    return false;
}

}  // namespace tavrel
