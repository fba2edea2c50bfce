/*
 * Turns the member walk of a 7z or RAR archive into metadata tags. Both entry points pass their
 * ArchiveKind to one routine, which gathers names, sizes and times in a single pass and then
 * writes the tags under the kind's group word. An encrypted member list ends the work after one
 * tag.
 */
#include "formats/archive/archive_block.h"

#include "core/human_size.h"
#include "core/join.h"
#include "formats/archive/archive_kind.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace tavrel {

namespace {

constexpr std::size_t LISTED_NAMES = 30;

// Both formats keep the time in UTC (7z) or convert to it when read (RAR's
// DOS times are taken as this machine's local time by libarchive), so the
// value says which clock it is on.
std::string utc_text(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r gives null when the year does not fit; the raw seconds are shown instead.
    if (!::gmtime_r(&time, &parts))
        return std::to_string(seconds);
    char text[32];
    if (std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S UTC", &parts) == 0)
        return std::to_string(seconds);
    return text;
}

void archive_block(FileContext& file, TagMap& tags, const ArchiveKind& kind)
{
    const ArchiveMembers& walk = archive_members(file, kind.reader);
    const std::string group(kind.group);
    if (walk.list_encrypted) {
        tags.set(group + ":Encrypted", "Yes: the member list too");
        return;
    }
    std::vector<std::string> listed;
    // Once at the 64-bit maximum the room left is 0, so a further non-zero size saturates again.
    std::uint64_t total = 0;
    std::optional<std::int64_t> earliest;
    std::optional<std::int64_t> latest;
    for (const ArchiveMember& member : walk.members) {
        // Only the names stop at 30; the size, the dates and the count take in every member.
        if (listed.size() < LISTED_NAMES)
            listed.push_back(member.name);
        // Sizes come from the file and may be hostile: saturate, never wrap.
        total = member.size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + member.size;
        // value_or seeds both bounds from the first dated member; undated members leave the range
        // alone.
        if (member.modified) {
            earliest = std::min(earliest.value_or(*member.modified), *member.modified);
            latest = std::max(latest.value_or(*member.modified), *member.modified);
        }
    }
    tags.set(group + ":MemberCount", std::to_string(walk.members.size()));
    tags.set(group + ":Members", join(listed, ", "));
    tags.set(group + ":UncompressedSize", human_size(total));
    // Without a dated member there is no Modified tag; equal bounds print one time, not a range.
    if (earliest)
        tags.set(group + ":Modified",
                 *earliest == *latest ? utc_text(*latest) : utc_text(*earliest) + " – " + utc_text(*latest));
    const std::size_t encrypted = walk.encrypted_count();
    tags.set(group + ":Encrypted", encrypted == 0 ? std::string("No")
                                                  : "Yes: " + std::to_string(encrypted) + " of " +
                                                        std::to_string(walk.members.size()) + " members");
}

}  // namespace

void seven_zip_block(FileContext& file, TagMap& tags)
{
    archive_block(file, tags, SEVEN_ZIP);
}

void rar_block(FileContext& file, TagMap& tags)
{
    archive_block(file, tags, RAR);
}

}  // namespace tavrel
