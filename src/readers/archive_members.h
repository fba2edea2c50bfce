#pragma once

#include "core/file_context.h"
#include "readers/compressed_stream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {

// The member archives libarchive reads besides tar. Each kind opens only its
// own format, so a 7z named .rar is no archive, as its name claims one.
enum class MemberArchiveKind { seven_zip, rar };

struct ArchiveMember {
    std::string name;  // UTF-8, bytes that are not UTF-8 dropped
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified;  // seconds since the epoch
    bool directory = false;
    bool encrypted = false;
};

// One walk through a 7z or RAR archive: every member in archive order, and
// whether the member list itself is encrypted (then nothing else is known).
struct ArchiveMembers {
    std::vector<ArchiveMember> members;
    bool list_encrypted = false;
    std::size_t encrypted_count() const;
};

// A member whose data does not read to its end with its checksum matching:
// "First bad file: {name} ({libarchive's message})".
class DamagedMember : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Members a walk lists at most, as for ZIP: a 7z header compresses so well
// that a small file could otherwise hold more names than memory.
inline constexpr std::uint64_t MAX_ARCHIVE_MEMBERS = 1'000'000;

// Walks the archive at `path`, reading every unencrypted member's data to its
// end so that the archive's own CRCs are compared (libarchive does it as the
// data runs out). An encrypted member's data is skipped: without its
// password it can be neither tested nor called damaged. Throws DamagedMember
// for the first damaged member, the budget's message when the output outgrows
// `budget`, and libarchive's message when the file is not such an archive or
// its headers are damaged, "{7-Zip|RAR} archive lists more than N members"
// past `max_members`. `progress(members_so_far)` is called per member.
ArchiveMembers read_member_archive(const std::string& path, MemberArchiveKind kind,
                                   const ExpansionBudget& budget = {},
                                   const std::function<void(std::uint64_t)>& progress = {},
                                   std::uint64_t max_members = MAX_ARCHIVE_MEMBERS);

// The one walk of the file's archive, shared by the metadata block, the
// integrity check and the preview.
const ArchiveMembers& archive_members(FileContext& file, MemberArchiveKind kind);

}  // namespace tavrel
