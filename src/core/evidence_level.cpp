/*
 * Keeps one table with the name and explanation of each evidence level and reads it both ways. A
 * level finds its texts by position; a report's row finds its level by comparing the start of its
 * text with the names. The returned views point into string literals, so they stay valid for the
 * whole run.
 */
#include "core/evidence_level.h"

#include <array>
#include <string>

namespace tavrel {
namespace {

struct LevelText {
    EvidenceLevel level;
    std::string_view name;
    std::string_view explanation;
};

// The rows must follow the enumerators' order, because the level's value is the index: partial is
// 4 and takes the fifth row.
constexpr std::array<LevelText, 6> LEVELS{{
    {EvidenceLevel::checksums, "Checksums verified",
     "Every part of the content the verdict covers was compared with a checksum stored in the file "
     "(CRC, MD5). A changed byte there would have been found."},
    {EvidenceLevel::decoded, "Fully decoded, no checksum",
     "Every frame, pixel or sample was decoded without an error, but the format stores no checksum: "
     "damage that still decodes (a wrong colour, a click in the sound) cannot be seen."},
    {EvidenceLevel::parsed, "Fully parsed, no checksum",
     "The whole file was parsed by the rules of its format and nothing broke them, but no checksum "
     "was compared: a changed value that still follows the rules cannot be seen."},
    {EvidenceLevel::structure, "Structure only",
     "The headers and the layout agree with each other and with the file's size. The content itself "
     "carries no redundancy, so damage to it cannot be seen by any check."},
    {EvidenceLevel::partial, "Partly read",
     "Only the first part of the file was read; the verdict says nothing about the rest."},
    {EvidenceLevel::none, "Not examined",
     "No check reads this kind of file; only its size was looked at."},
}};

}  // namespace

std::string_view evidence_level_name(EvidenceLevel level)
{
    return LEVELS[static_cast<std::size_t>(level)].name;
}

std::string_view evidence_level_explanation(EvidenceLevel level)
{
    return LEVELS[static_cast<std::size_t>(level)].explanation;
}

std::optional<EvidenceLevel> evidence_level(const TagMap& report)
{
    const std::string* row = report.find(EVIDENCE_KEY);
    if (row == nullptr)
        return std::nullopt;
    const std::string_view text = *row;
    // The name must fill the row or end at a colon: "Partly read: 5 MB" gives partial, "Partly
    // reading" gives nothing. Comparing the sizes first keeps the index inside the text.
    for (const LevelText& known : LEVELS)
        if (text.starts_with(known.name) && (text.size() == known.name.size() || text[known.name.size()] == ':'))
            return known.level;
    return std::nullopt;
}

}  // namespace tavrel
