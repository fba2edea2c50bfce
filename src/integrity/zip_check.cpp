/*
 * Tests the members of a ZIP archive and turns the result into a verdict, a warning and a
 * statement of what was proved. One test run over the shared archive splits three ways: a damaged
 * member throws, untested members give a warning text, and a full pass gives an empty string.
 * Separate helpers word the evidence for the finished and the damaged case, and the check itself
 * starts from a healthy outcome that an exception discards.
 */
#include "integrity/zip_check.h"

#include "core/join.h"
#include "readers/zip_archive.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {

namespace {
constexpr std::size_t NAMED_UNTESTED = 10;

// Every tested member's data was compared with the CRC-32 the directory
// stores; one left untested leaves part of the archive unproved.
Evidence member_evidence(const ZipArchive& archive, const ZipMemberTest& test, std::string_view unit)
{
    const std::string singular(unit);
    const std::string plural = singular + "s";
    const std::uint64_t members = archive.entry_count();
    const std::uint64_t tested = members - test.untested.size();
    std::uint64_t bytes = 0;
    std::size_t next_untested = 0;
    for (const ZipEntry& entry : archive.entries()) {
        // A single cursor is enough while the untested indexes stand in the order of the entries:
        // with 1 and 3 untested out of five, the sizes of 0, 2 and 4 are added. An index out of
        // that order would not match, and its bytes would count as tested.
        if (next_untested < test.untested.size() && test.untested[next_untested] == entry.index) {
            ++next_untested;
            continue;
        }
        bytes += entry.uncompressed_size;
    }
    std::string coverage = share_text(tested, members, plural + " tested") + ", " +
                           count_text(bytes, "byte", "bytes") + " of content";
    // Asked first, because with no members tested equals members and the last return would claim
    // checksums for nothing.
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
    const std::uint64_t damaged = *test.first_damaged;
    const auto untested_before = static_cast<std::uint64_t>(
        std::count_if(test.untested.begin(), test.untested.end(), [&](std::uint64_t index) { return index < damaged; }));
    // Indexes start at 0, so the damaged index is also the number of members before it: damaged 5
    // with 1, 3 and 7 untested leaves 5 - 2 = 3 sound. The minimum keeps the unsigned subtraction
    // from wrapping.
    const std::uint64_t sound = damaged - std::min(damaged, untested_before);
    const std::string singular(unit);
    if (sound == 0)
        return {};
    return evidence(EvidenceLevel::checksums,
                    "CRC-32 of the " + count_text(sound, singular, singular + "s") + " before the damaged one",
                    share_text(sound, archive.entry_count(), singular + "s tested sound"));
}

}  // namespace

// `proved` may be null and is written only when no member is damaged; on damage the evidence
// travels inside the exception instead.
std::string test_zip_members(FileContext& file, Evidence* proved, std::string_view unit)
{
    const ZipArchive& archive = zip_archive(file);
    const ZipMemberTest test = archive.test_members(
        {}, [&](std::uint64_t done, std::uint64_t total) { file.report_progress(done, total, "members"); });
    if (test.first_damaged) {
        // The stored name, shown the way the metadata block shows it.
        const ZipEntry& entry = archive.entry(*test.first_damaged);
        throw FailureAfterEvidence("First bad file: " + decoded_name(entry, NameRule::language_flag),
                                   evidence_before_damage(archive, test, unit));
    }
    if (proved != nullptr)
        *proved = member_evidence(archive, test, unit);
    if (test.untested.empty())
        return {};
    // Such a member is neither sound nor damaged as far as this program can
    // tell; calling the archive corrupt for it would be a false alarm.
    std::string warning = std::to_string(test.untested.size()) +
                          (test.untested.size() == 1 ? " member" : " members") +
                          " not tested, compression method not supported: ";
    std::vector<std::string> named;
    // The cap keeps the warning short: 12 untested members give ten names and then "and 2 more".
    for (std::size_t i = 0; i < test.untested.size() && i < NAMED_UNTESTED; ++i) {
        const ZipEntry& entry = archive.entry(test.untested[i]);
        named.push_back(decoded_name(entry, NameRule::language_flag) + " (" + zip_method_name(entry.method) + ")");
    }
    warning += join(named, ", ");
    if (test.untested.size() > NAMED_UNTESTED)
        warning += ", and " + std::to_string(test.untested.size() - NAMED_UNTESTED) + " more";
    return warning;
}

CheckOutcome check_zip(FileContext& file)
{
    CheckOutcome outcome = healthy("ZIP CRC checks passed for all members.");
    outcome.warning = test_zip_members(file, &outcome.evidence);
    return outcome;
}

}  // namespace tavrel
