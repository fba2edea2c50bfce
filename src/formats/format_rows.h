#pragma once

#include "core/availability.h"

#include <span>
#include <string_view>

namespace tavrel {

// The format table's rows: which extension keys each frame hands to which of a
// family's handlers, named, with the list icon and the gates. Plain data,
// so that the window can know a file's icon without linking any reader;
// the handlers themselves are registered beside them (formats/registry.h).

// Reads the availability flag that gates a family's own reader; null when
// none does.
using AvailabilityFlag = bool (*)(const Availability&);
constexpr bool docx_available(const Availability& flags) { return flags.has_docx; }
constexpr bool toml_available(const Availability& flags) { return flags.has_toml; }

// The file list's icons; `gear` is the one for everything else.
enum class Icon : unsigned char { gear, image, table, document, audio, video, pdf, archive, warning, code };

// One row: a group of keys that every frame treats alike, naming the
// handlers that serve it. A frame a row is not served by has no cell: no
// block (only the every-file blocks run), no check (the scan calls it
// unsupported), no steps (straight to the hex dump).
struct FormatRow {
    std::string_view name;
    std::span<const std::string_view> keys;
    std::string_view block = {};
    std::string_view check = {};
    // The preview steps, in the order they are tried.
    std::span<const std::string_view> preview = {};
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

// A family's rows. A row may name another family's handler (a drawing is
// text to the scan).
struct FormatRows {
    std::string_view family;
    std::span<const FormatRow> rows;
};

}  // namespace tavrel
