#pragma once

#include "core/text_counts.h"
#include "formats/evidence.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

// A CSV record's share of the file's bytes, near enough.
std::uint64_t record_bytes(const std::vector<std::string>& record);

// What reading `records` records of the CSV file at `path`, `bytes` of it,
// proved; `to_end` when the file ended within them.
Evidence records_evidence(const std::string& path, std::uint64_t records, std::uint64_t bytes, bool to_end);

// What the strict judgement of a text file's start proved.
Evidence text_evidence(const std::string& path, const TextReading::StrictReach& reach);

}  // namespace tavrel
