#pragma once

#include "core/availability.h"
#include "formats/format_rows.h"
#include "core/file_context.h"
#include "core/tag_map.h"
#include "formats/integrity_check.h"
#include "model/preview_plan.h"

#include <span>
#include <string>
#include <string_view>

namespace tavrel {

// What a format family registers besides its rows: the handlers it brings
// (a metadata block, an integrity check, preview steps), which its rows name.
// The frames (engine, integrity scan, preview planner) read nothing else;
// each handler carries its place in its frame's run order, so a new family
// slots in without an edit to any frame.

// A metadata block. The engine runs the blocks whose rows take a file in
// ascending `position`; their entries come out in that order.
struct BlockHandler {
    std::string_view name;
    void (*run)(FileContext& file, TagMap& tags) = nullptr;
    // The key the block's guard writes when it fails.
    std::string_view failure_key;
    int position = 0;
    // Takes every file, whatever its key and row.
    bool every_file = false;
    // Runs after the other blocks, because its reading may already be under
    // way on another thread; its entries still come in its place.
    bool runs_last = false;
};

// An integrity check. The chain is tried in ascending `position`; the first
// check whose rows take the key is the only one that runs.
struct CheckHandler {
    std::string_view name;
    CheckOutcome (*run)(FileContext& file) = nullptr;
    // The status a thrown failure reports.
    std::string_view failure_status;
    int position = 0;
};

// A preview step. The routing tries the steps a row lists in the order of
// their `step`; the first that succeeds gives the page, a failure falls
// through to the next.
struct PreviewHandler {
    std::string_view name;
    PreviewStep step = PreviewStep::text;
    bool (*plan)(FileContext& file, PreviewImageData image_data, PreviewPlan& plan) = nullptr;
    // False for a step that needs none of the family's optional readers, so
    // that the row's availability flag does not stop it.
    bool gated = true;
};

// A family's handlers, every one it defines; its rows are in the format table.
struct FormatFamily {
    std::string_view name;
    std::span<const BlockHandler* const> blocks = {};
    std::span<const CheckHandler* const> checks = {};
    std::span<const PreviewHandler* const> steps = {};
};

}  // namespace tavrel
