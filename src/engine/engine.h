#pragma once

#include "core/tag_map.h"
#include "core/availability.h"
#include "engine/format_block.h"

#include <span>
#include <string>

namespace tavrel {

// The blocks in the order they run; the one place where blocks are registered.
std::span<const FormatBlock> format_blocks();

// Describes the file at `path`: its File group, then the entries of every block
// whose row applies. Never throws; failures become entries.
TagMap describe_file(const std::string& path, const Availability& flags = {});

// The same over a file's reading context, which the integrity scan and the
// preview of the same file may share; the result is the same as alone.
TagMap describe_file(FileContext& file, const Availability& flags = {});

// The same frame over another table, for tests of the guards.
TagMap describe_file(FileContext& file, const Availability& flags,
                        std::span<const FormatBlock> blocks);
TagMap describe_file(const std::string& path, const Availability& flags,
                        std::span<const FormatBlock> blocks);

}  // namespace tavrel
