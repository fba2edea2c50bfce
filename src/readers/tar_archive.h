#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrel {

// How far a walk through a tar archive looks at each member.
enum class TarWalk {
    // Headers only: member data is skipped (by seeking where the file is
    // plain), enough to list the names.
    headers,
    // Every byte of every member is read and decompressed, so a damaged
    // stream or data cut short anywhere is found.
    full,
};

// Walks the tar archive at `path` (plain, gzip, bzip2, xz or Zstandard, told
// apart by content; ustar, GNU and pax headers) and hands each member's name
// to `visit` in archive order; returns the number of members of every kind.
// Names are decoded as UTF-8 leniently: bytes that are not UTF-8 are dropped.
// Throws with libarchive's message when the file is not such an archive or
// is damaged. Memory stays bounded whatever the archive holds.
std::uint64_t walk_tar(const std::string& path, TarWalk walk,
                       const std::function<void(const std::string& name)>& visit);

struct TarListing {
    std::uint64_t member_count = 0;
    std::vector<std::string> names;  // the first `max_names` names
};

// The member count and the first `max_names` names of a walk.
TarListing list_tar(const std::string& path, TarWalk walk, std::size_t max_names);

}  // namespace tavrel
