#pragma once

#include "core/availability.h"
#include "core/file_context.h"
#include "core/tag_map.h"
#include "formats/integrity_check.h"
#include "model/preview_plan.h"

#include <span>
#include <string>
#include <string_view>

namespace tavrel {

// What a format family registers: the handlers it brings (a metadata block,
// an integrity check, preview steps) and the rows that say which extension
// keys each frame hands to which of them. The frames (engine, integrity scan,
// preview planner) and the file list read nothing else; each handler carries
// its place in its frame's run order, so a new family slots in without an
// edit to any frame.

// Reads the availability flag that gates a family's own reader; null when
// none does.
using AvailabilityFlag = bool (*)(const Availability&);
constexpr bool docx_available(const Availability& flags) { return flags._HAS_DOCX; }
constexpr bool toml_available(const Availability& flags) { return flags._HAS_TOML; }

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

// The file list's icons; `gear` is the one for everything else.
enum class Icon : unsigned char { gear, image, table, document, audio, video, pdf, archive, warning, code };

// One row: a group of keys that every frame treats alike. A frame a row is
// not served by has no cell: no block (only the every-file blocks run), no
// check (the scan calls it unsupported), no steps (straight to the hex dump).
struct FormatRow {
    std::string_view name;
    std::span<const std::string_view> keys;
    const BlockHandler* block = nullptr;
    const CheckHandler* check = nullptr;
    std::span<const PreviewHandler* const> preview = {};
    Icon icon = Icon::gear;
    // Gates the row's block, check and gated preview steps.
    AvailabilityFlag available = nullptr;
    // The scan refuses the file before any check (executables).
    bool scan_blocked = false;
    // The preview refuses the file before reading a byte of it.
    bool preview_blocked = false;
    // The preview hands the file to the player before any step.
    bool plays = false;
};

// A family: its rows and every handler it defines. A row may use another
// family's handler (a drawing is text to the scan), never an unlisted one.
struct FormatFamily {
    std::string_view name;
    std::span<const FormatRow> rows;
    std::span<const BlockHandler* const> blocks = {};
    std::span<const CheckHandler* const> checks = {};
    std::span<const PreviewHandler* const> steps = {};
};

}  // namespace tavrel
