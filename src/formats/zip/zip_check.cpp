/*
 * Runs the archive reader's member test and turns the result into an exception, a warning text or
 * evidence. check_zip wraps that test for plain archives. For packages, mimetype_member_notes
 * collects remarks about one special member, and package_warning joins such notes to the warning
 * that test_zip_members returned, so the test has to run first.
 */
#include "formats/zip/zip_check.h"

#include "core/join.h"
#include "formats/zip/zip_evidence.h"
#include "readers/zip_archive.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {

namespace {
constexpr std::size_t NAMED_UNTESTED = 10;
}

std::string test_zip_members(FileContext& file, Evidence* proved, std::string_view unit)
{
    const ZipArchive& archive = zip_archive(file);
    const ZipMemberTest test = archive.test_members(
        {}, [&](std::uint64_t done, std::uint64_t total) { file.report_progress(done, total, "members"); });
    // Damage outranks untested members: the throw skips the warning below, and the evidence for
    // the members before the damage travels inside the exception.
    if (test.first_damaged) {
        // The stored name, shown the way the metadata block shows it.
        const ZipEntry& entry = archive.entry(*test.first_damaged);
        throw FailureAfterEvidence("First bad file: " + decoded_name(entry, NameRule::language_flag),
                                   evidence_before_damage(archive, test, unit));
    }
    // Reached only when no member was damaged; after a throw `proved` still holds what the caller
    // put there.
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
    // The count above covers all untested members, but only the first ten are named: with 12 of
    // them the text ends in ", and 2 more".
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
    // A damaged member leaves by exception, so the healthy outcome is returned only when none was
    // found; untested members merely fill its warning.
    outcome.warning = test_zip_members(file, &outcome.evidence);
    return outcome;
}

std::vector<std::string> mimetype_member_notes(const ZipArchive& zip, std::string_view whose,
                                               const std::function<bool(const std::string&)>& accepts,
                                               const std::string& wrong_type,
                                               const std::function<void(const std::string&)>& fail)
{
    std::vector<std::string> notes;
    const std::string owner(whose);
    if (const auto mimetype = zip.find("mimetype")) {
        // If `fail` returned instead of throwing, the placement notes below would still be
        // collected for a file of the wrong type.
        if (!accepts(zip.read_entry(*mimetype, 256)))
            fail(wrong_type);
        // `find` yields an index into the directory, so 0 means the first entry there.
        if (*mimetype != 0)
            notes.push_back("the mimetype member is not the " + owner + "'s first member");
        // Method 0 is ZIP's "stored", meaning no compression.
        if (zip.entry(*mimetype).method != 0)
            notes.push_back("the mimetype member is compressed");
    } else {
        notes.push_back("the " + owner + " has no mimetype member");
    }
    return notes;
}

std::string package_warning(std::string warning, const std::vector<std::string>& notes)
{
    // With an empty warning, the notes "a" and "b" become "a; b", and the capital below makes it
    // "A; b".
    for (const std::string& note : notes)
        warning += (warning.empty() ? "" : "; ") + note;
    // A warning that starts with a count, such as "2 members", passes through toupper unchanged.
    // The cast to unsigned char matters because toupper is undefined for negative char values,
    // which UTF-8 bytes can be.
    if (!warning.empty())
        warning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(warning[0])));
    return warning;
}

}  // namespace tavrel
