#pragma once

#include "core/file_context.h"
#include "core/tag_map.h"
#include "core/availability.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tavrel {

// One row of the extraction dispatch table: which files a block takes, the
// block itself, and the key its guard writes when it fails.
struct FormatBlock {
    std::string_view name;
    // Extension keys the block takes; empty means every file.
    std::span<const std::string_view> extensions;
    // Reads the availability flag that gates the block; null when none does.
    bool (*available)(const Availability&) = nullptr;
    void (*run)(FileContext& file, TagMap& tags) = nullptr;
    std::string_view failure_key;
    // Runs after the other rows, because its reading may already be under way
    // on another thread and can use their time; its entries still come in the
    // row's place.
    bool runs_last = false;

    bool applies(std::string_view extension, const Availability& flags) const;
};

}  // namespace tavrel
