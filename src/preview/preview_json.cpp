/*
 * Serialises a preview plan as one compact JSON object at the end of the caller's string. The page
 * decides which members follow its name; text goes through append_json_string, while numbers and
 * punctuation are written directly.
 */
#include "preview/preview_json.h"

#include "core/json_text.h"

namespace tavrel {

void append_preview_json(std::string& out, const PreviewPlan& plan)
{
    out += "{\"page\":";
    append_json_string(out, page_name(plan.page));
    switch (plan.page) {
    case PreviewPage::status:
        out += ",\"text\":";
        append_json_string(out, plan.text);
        out += ",\"style\":";
        // A missing file keeps the label's style, which on a new panel is
        // the normal one.
        append_json_string(out, plan.label_style == LabelStyle::block ? std::string(BLOCK_STATUS_STYLE)
                                                                      : normal_status_style());
        break;
    case PreviewPage::image:
        // Only the size is written; image_png does not reach the output even when the plan holds
        // it.
        out += ",\"width\":" + std::to_string(plan.width) + ",\"height\":" + std::to_string(plan.height);
        break;
    case PreviewPage::table:
        out += ",\"rows\":[";
        for (std::size_t r = 0; r < plan.rows.size(); ++r) {
            // The comma goes before every element but the first, so rows of two, zero and one
            // cells give [[a,b],[],[c]], with each cell a JSON string.
            out += r ? ",[" : "[";
            for (std::size_t c = 0; c < plan.rows[r].size(); ++c) {
                if (c)
                    out += ',';
                append_json_string(out, plan.rows[r][c]);
            }
            out += ']';
        }
        out += ']';
        break;
    case PreviewPage::text:
    case PreviewPage::hex:
        out += ",\"text\":";
        append_json_string(out, plan.text);
        break;
    case PreviewPage::media:
        out += ",\"source\":";
        append_json_string(out, plan.source);
        break;
    }
    out += '}';
}

}  // namespace tavrel
