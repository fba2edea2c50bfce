#include "preview/preview_plan.h"

#include "formats/executable/executable_content.h"

#include "core/content_file.h"
#include "core/path_text.h"
#include "formats/registry.h"
#include "preview/hex_dump.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace tavrel {
namespace {

using namespace std::string_view_literals;

bool listed(const std::vector<std::string_view>& list, std::string_view key)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

// A dangling link and a path whose status cannot be read count as missing.
bool exists(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

// Runs one step; any failure inside it means "fall through".
template <typename Step>
bool attempt(Step&& step)
{
    try {
        return step();
    } catch (...) {
        return false;
    }
}

void plan_hex(const std::string& path, PreviewPlan& plan)
{
    try {
        std::string bytes(HEX_DUMP_BYTES, '\0');
        {
            ContentFile file(path);
            bytes.resize(file.read_full(bytes.data(), bytes.size()));
        }
        plan.text = hex_dump_text(bytes);
        plan.page = PreviewPage::hex;
    } catch (const std::exception& error) {
        plan.page = PreviewPage::status;
        plan.text = std::string("No preview available: ") + error.what();
    } catch (...) {
        plan.page = PreviewPage::status;
        plan.text = "No preview available: unknown failure";
    }
}

}  // namespace

PreviewPlan plan_preview(const std::string& path, const Availability& flags, PreviewStep from,
                         PreviewImageData image_data)
{
    FileContext file(path);
    return plan_preview(file, flags, from, image_data);
}

namespace {

// The steps after the media step, in the order the families' handlers
// give; the first one that lists the key and succeeds gives the page.
struct PlanStep {
    const PreviewHandler* handler;
    std::vector<std::string_view> keys;
    AvailabilityFlag available;
};

struct Routing {
    std::vector<std::string_view> blocked = preview_blocked_keys();
    std::vector<std::string_view> media = played_keys();
    std::vector<PlanStep> steps;
};

const Routing& routing()
{
    static const Routing table = [] {
        Routing built;
        for (const PreviewHandler* handler : registered_steps())
            built.steps.push_back({handler, keys_of(*handler), flag_of(*handler)});
        return built;
    }();
    return table;
}

}  // namespace

PreviewPlan plan_preview(FileContext& file, const Availability& flags, PreviewStep from,
                         PreviewImageData image_data)
{
    const std::string& path = file.path();
    PreviewPlan plan;
    const auto runs = [from](PreviewStep step) { return from <= step; };

    struct stat status {};
    const bool found = file.follows_links() ? exists(path) : read_file_status(file, status);
    if (runs(PreviewStep::missing) && !found) {
        plan.text = "Target file is missing or unreachable.";
        return plan;
    }
    const std::string key = extension_key(path);
    const Routing& table = routing();
    // A name that says "executable" is refused unread; any other name is
    // refused too when its first bytes are a program's.
    if (runs(PreviewStep::blocked) && (listed(table.blocked, key) || is_executable_content(path))) {
        // Nothing of an executable is read past its first bytes.
        plan.label_style = LabelStyle::block;
        plan.text = "\u26A0\uFE0F SECURITY BLOCK\n\n" + std::string(base_name(path)) +
                    "\nExecutable / system binaries are restricted from live preview.";
        return plan;
    }
    plan.label_style = LabelStyle::normal;

    if (found && is_unfollowed_link(file, status)) {
        // Every step would fail to read it, as with a FIFO: the player's
        // step first, then the hex dump, whose failure is what shows.
        if (runs(PreviewStep::media) && listed(table.media, key))
            plan.media_error = UNFOLLOWED_LINK_TEXT;
        plan.text = "No preview available: " + std::string(UNFOLLOWED_LINK_TEXT);
        return plan;
    }
    if (runs(PreviewStep::media) && listed(table.media, key)) {
        try {
            refuse_special_file(path);
            plan.page = PreviewPage::media;
            plan.source = path;
            return plan;
        } catch (const std::exception& error) {
            plan.media_error = error.what();
        }
    }
    for (const PlanStep& step : table.steps) {
        if (!runs(step.handler->step) || !listed(step.keys, key) || (step.available && !step.available(flags)))
            continue;
        if (attempt([&] { return step.handler->plan(file, image_data, plan); }))
            return plan;
    }
    plan_hex(path, plan);
    return plan;
}

}  // namespace tavrel
