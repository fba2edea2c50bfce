#pragma once

#include "core/tag_map.h"

#include <optional>
#include <string_view>

namespace tavrel {

// How much a verdict proved, strongest first. The names open the
// "Scan:Evidence" row ("Checksums verified: CRC-32 of every chunk") and are
// part of the output contract: scripts filter on them, so they never change
// and a new level is only ever added.
enum class EvidenceLevel {
    checksums,  // every byte the verdict covers was compared with a stored checksum
    decoded,    // every frame, pixel or sample was decoded without an error
    parsed,     // the whole text or structure was parsed to its grammar
    structure,  // headers and layout agree; the payload carries no redundancy
    partial,    // only the first part of the file was read
    none,       // no content was read
};

inline constexpr std::string_view EVIDENCE_KEY = "Scan:Evidence";
inline constexpr std::string_view COVERAGE_KEY = "Scan:Coverage";

// "Checksums verified", "Fully decoded, no checksum", ...
std::string_view evidence_level_name(EvidenceLevel level);

// One or two plain sentences on what the level means for the file, for a
// tooltip beside the verdict.
std::string_view evidence_level_explanation(EvidenceLevel level);

// The level a report's "Scan:Evidence" row names; nothing when the report
// has no such row (a missing, empty or blocked file, a failure before
// anything was proved) or the row names no known level. A failed report
// ("Scan:ErrorMessage") may still hold one: the level of what was proved
// before the failure, which says nothing of the rest.
std::optional<EvidenceLevel> evidence_level(const TagMap& report);

}  // namespace tavrel
