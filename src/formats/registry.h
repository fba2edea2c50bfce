#pragma once

#include "formats/format_table.h"
#include "formats/format_family.h"

#include <span>
#include <string_view>
#include <vector>

namespace tavrel {

// Every family's handlers, in registry order; the rows that name them are in
// the format table (formats/format_table.h).
std::span<const FormatFamily* const> format_families();

// Every handler the families define, in their frame's run order.
std::vector<const BlockHandler*> registered_blocks();
std::vector<const CheckHandler*> registered_checks();
std::vector<const PreviewHandler*> registered_steps();

// The keys of every row that names a handler, in table order.
std::vector<std::string_view> keys_of(const BlockHandler& handler);
std::vector<std::string_view> keys_of(const CheckHandler& handler);
std::vector<std::string_view> keys_of(const PreviewHandler& handler);

// The availability flag of the rows served by a handler (they share it: the
// registry's tests hold them to that); null for a step that is not gated.
AvailabilityFlag flag_of(const BlockHandler& handler);
AvailabilityFlag flag_of(const CheckHandler& handler);
AvailabilityFlag flag_of(const PreviewHandler& handler);

// The keys of the rows the scan refuses, the preview refuses, the player takes.
std::vector<std::string_view> scan_blocked_keys();
std::vector<std::string_view> preview_blocked_keys();
std::vector<std::string_view> played_keys();

}  // namespace tavrel
