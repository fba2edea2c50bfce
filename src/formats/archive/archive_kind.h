#pragma once

#include "readers/archive_members.h"

#include <string_view>

namespace tavrel {

// What tells the two formats apart in what the user sees: the group word of
// the metadata block (the format's own name, as ZIP and TAR have theirs), the
// heading of the listing and the words of the check.
struct ArchiveKind {
    MemberArchiveKind reader;
    std::string_view group;  // "7Z", "RAR"
};

inline constexpr ArchiveKind SEVEN_ZIP{MemberArchiveKind::seven_zip, "7Z"};
inline constexpr ArchiveKind RAR{MemberArchiveKind::rar, "RAR"};

}  // namespace tavrel
