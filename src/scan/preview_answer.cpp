/*
 * Turns a worker's preview answer back into a PreviewPlan. The preview JSON gives the page and its
 * contents, then the route JSON, if present, settles the routing details, and last the PNG is
 * attached when the page turned out to be an image. Keys that are not known here are passed over,
 * while malformed JSON or an unknown page name throws.
 */
#include "scan/preview_answer.h"

#include <charconv>
#include <stdexcept>

namespace tavrel {
namespace {

namespace proto = scan_protocol;

// Reads the leading whole number of a raw JSON value. Text that starts with no number, or one too
// large for an int, leaves the result at 0.
int int_value(std::string_view json)
{
    int value = 0;
    std::from_chars(json.data(), json.data() + json.size(), value);
    return value;
}

// Compares with page_name for each page instead of keeping a second list of spellings; a page
// added to the enum must be added to this list too, or its answers throw.
PreviewPage page_of(std::string_view name)
{
    for (const PreviewPage page : {PreviewPage::status, PreviewPage::image, PreviewPage::table,
                                   PreviewPage::text, PreviewPage::media, PreviewPage::hex})
        if (page_name(page) == name)
            return page;
    throw std::runtime_error("unknown preview page");
}

}  // namespace

PreviewPlan preview_plan_from_result(const ScanResult& result)
{
    PreviewPlan plan;
    plan.label_style = LabelStyle::normal;
    // Held back until all members are read, since it is not stored in the plan itself but only
    // decides the label style.
    std::string style;
    for (const auto& [key, value] : proto::object_members(result.preview_json)) {
        if (key == "page")
            plan.page = page_of(proto::string_value(value));
        else if (key == "text")
            plan.text = proto::string_value(value);
        else if (key == "style")
            style = proto::string_value(value);
        else if (key == "width")
            plan.width = int_value(value);
        else if (key == "height")
            plan.height = int_value(value);
        else if (key == "source")
            plan.source = proto::string_value(value);
        else if (key == "rows")
            for (const std::string_view row : proto::array_elements(value)) {
                std::vector<std::string>& cells = plan.rows.emplace_back();
                for (const std::string_view cell : proto::array_elements(row))
                    cells.push_back(proto::string_value(cell));
            }
    }
    if (style == BLOCK_STATUS_STYLE)
        plan.label_style = LabelStyle::block;
    // Read after the style check, so a label_style given by the route overrides the one derived
    // from the style text. An empty route is skipped because object_members would throw on it.
    if (!result.preview_route_json.empty())
        for (const auto& [key, value] : proto::object_members(result.preview_route_json)) {
            if (key == "label_style") {
                const std::string text = proto::string_value(value);
                // Any text but the two named ones reads as the normal look.
                plan.label_style = text == "unchanged" ? LabelStyle::unchanged
                                   : text == "block"   ? LabelStyle::block
                                                       : LabelStyle::normal;
            } else if (key == "table_emptied") {
                plan.table_emptied = value == "true";
            } else if (key == "media_error") {
                plan.media_error = proto::string_value(value);
            }
        }
    // Checked only now, when the page is known wherever its key stood in the JSON.
    if (plan.page == PreviewPage::image)
        plan.image_png = result.preview_png;
    return plan;
}

// Moves the step's number up to its place among the request bits; the result is meant to be
// combined with the other bits of a request's `what`.
unsigned preview_from_bits(PreviewStep from)
{
    return static_cast<unsigned>(from) << proto::PREVIEW_FROM_SHIFT;
}

}  // namespace tavrel
