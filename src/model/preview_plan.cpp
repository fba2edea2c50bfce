/*
 * Supplies the status label's normal style string, coloured from the palette, and the fixed
 * lowercase name of each preview page.
 */
#include "model/preview_plan.h"

#include "core/palette.h"

namespace tavrel {

std::string normal_status_style()
{
    return "color:" + std::string(C.txt2) + ";font-style:italic;font-size:14px;";
}

std::string_view page_name(PreviewPage page)
{
    switch (page) {
    case PreviewPage::status: return "status";
    case PreviewPage::image: return "image";
    case PreviewPage::table: return "table";
    case PreviewPage::text: return "text";
    case PreviewPage::media: return "media";
    case PreviewPage::hex: return "hex";
    }
    // Reached only by a value that is none of the enumerators.
    return "status";
}

}  // namespace tavrel
