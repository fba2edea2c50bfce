/*
 * Turns a member test's result into an evidence level, a sentence and a coverage text. One
 * function serves a test that ran to its end, the other a test that stopped at a damaged member.
 * Both subtract the untested members, so that only data whose CRC-32 was compared counts as
 * proved.
 */
#include "formats/zip/zip_evidence.h"

#include <algorithm>
#include <string>

namespace tavrel {

// Every tested member's data was compared with the CRC-32 the directory
// stores; one left untested leaves part of the archive unproved.
Evidence member_evidence(const ZipArchive& archive, const ZipMemberTest& test, std::string_view unit)
{
    const std::string singular(unit);
    const std::string plural = singular + "s";
    const std::uint64_t members = archive.entry_count();
    // Relies on `untested` listing each member at most once; otherwise this unsigned subtraction
    // would come out wrong.
    const std::uint64_t tested = members - test.untested.size();
    std::uint64_t bytes = 0;
    // Walks the entries and the untested list side by side, which needs both in ascending index
    // order. With five entries and untested {1, 3}, the sizes of 0, 2 and 4 are added.
    std::size_t next_untested = 0;
    for (const ZipEntry& entry : archive.entries()) {
        if (next_untested < test.untested.size() && test.untested[next_untested] == entry.index) {
            ++next_untested;
            continue;
        }
        bytes += entry.uncompressed_size;
    }
    std::string coverage = share_text(tested, members, plural + " tested") + ", " +
                           count_text(bytes, "byte", "bytes") + " of content";
    // Must come before the comparison below: for an empty archive 0 < 0 is false, and it would end
    // up claiming checksums for every member.
    if (members == 0)
        return evidence(EvidenceLevel::structure, "the archive holds no " + plural, std::move(coverage));
    if (tested < members)
        return evidence(EvidenceLevel::partial,
                        "CRC-32 of " + count_text(tested, singular, plural) + "; " +
                            count_text(members - tested, singular, plural) + " could not be decompressed here",
                        std::move(coverage));
    return evidence(EvidenceLevel::checksums, "CRC-32 of every " + singular, std::move(coverage));
}

// The members before the first damaged one passed their CRC test, those
// not decompressed here aside.
Evidence evidence_before_damage(const ZipArchive& archive, const ZipMemberTest& test, std::string_view unit)
{
    // The caller must have seen that first_damaged is set; it is dereferenced unchecked.
    const std::uint64_t damaged = *test.first_damaged;
    const auto untested_before = static_cast<std::uint64_t>(
        std::count_if(test.untested.begin(), test.untested.end(), [&](std::uint64_t index) { return index < damaged; }));
    // The damaged member's index equals the number of members before it. With index 5 and untested
    // {1, 3, 7}, two untested ones lie before it and 3 are sound. The min keeps the unsigned
    // subtraction from wrapping.
    const std::uint64_t sound = damaged - std::min(damaged, untested_before);
    const std::string singular(unit);
    if (sound == 0)
        return {};
    return evidence(EvidenceLevel::checksums,
                    "CRC-32 of the " + count_text(sound, singular, singular + "s") + " before the damaged one",
                    share_text(sound, archive.entry_count(), singular + "s tested sound"));
}

}  // namespace tavrel
