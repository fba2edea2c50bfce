/*
 * Judges a 7z or RAR archive from the shared member walk, testing in a fixed order: encrypted
 * list, encrypted members, then healthy. One encrypted member is enough to keep an archive from
 * the healthy result.
 */
#include "formats/archive/archive_check.h"

#include "formats/archive/archive_kind.h"

#include <string>

namespace tavrel {

namespace {

CheckOutcome check_archive(FileContext& file, const ArchiveKind& kind)
{
    const ArchiveMembers& walk = archive_members(file, kind.reader);
    const std::string group(kind.group);
    if (walk.list_encrypted)
        return {"ENCRYPTED 🔒", group + " member list and content are password-protected.", {}, {}};
    if (const std::size_t encrypted = walk.encrypted_count(); encrypted > 0)
        return {"ENCRYPTED 🔒",
                group + " headers intact; " + std::to_string(encrypted) + " of " +
                    std::to_string(walk.members.size()) + " members are password-protected.",
                {}, {}};
    // Reached only when the walk returned without throwing and counted no encrypted member, which
    // is what lets the text speak of all members.
    CheckOutcome outcome = healthy(group + " CRC checks passed for all members.");
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    // Folders are left out of both totals, so 3 files in 2 folders count as 3; with folders alone
    // files stays 0 and the evidence drops to structure.
    for (const ArchiveMember& member : walk.members)
        if (!member.directory) {
            bytes += member.size;
            ++files;
        }
    // Every member's data was read to its end against the CRC the archive
    // stores for it; an archive of folders alone had nothing to compare.
    outcome.evidence = files == 0 ? evidence(EvidenceLevel::structure, "the member list holds no file data")
                                  : evidence(EvidenceLevel::checksums, "CRC of every member (" + group + ")",
                                             count_text(files, "member", "members") + " tested, " +
                                                 count_text(bytes, "byte", "bytes"));
    return outcome;
}

}  // namespace

CheckOutcome check_seven_zip(FileContext& file)
{
    return check_archive(file, SEVEN_ZIP);
}

CheckOutcome check_rar(FileContext& file)
{
    return check_archive(file, RAR);
}

}  // namespace tavrel
