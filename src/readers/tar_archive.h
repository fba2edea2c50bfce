#pragma once

#include "core/file_context.h"
#include "readers/compressed_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrel {

// What one walk through a tar archive found: every member's name in archive
// order.
struct TarContents {
    std::vector<std::string> names;
};

// Walks the tar archive at `path` once (plain, gzip, bzip2, xz or Zstandard,
// told apart by content; ustar, GNU and pax headers), decompressing every
// byte, and then reads the compressed stream on to its end so that its
// trailer and checksum are verified. A plain archive's member data is
// skipped by seeking. `progress(members_so_far)` is called for each member.
// Names are decoded as UTF-8 leniently: bytes that are not UTF-8 are dropped.
// Throws with libarchive's or the decompressor's message when the file is
// not such an archive or any of it is damaged, the trailer after the last
// member included (where the decompressor meets it depends on how far
// libarchive reads ahead, so the rule has to cover the whole stream to give
// the same answer for every file), and with the budget's message when it
// expands beyond `budget`. Memory stays bounded by the names. The bytes read
// are offered to `tap` (see FileContext::content_tap).
TarContents read_tar(const std::string& path, const ExpansionBudget& budget = {},
                     const std::function<void(std::uint64_t)>& progress = {}, ContentTap* tap = nullptr);

// The one walk of the file's tar archive, shared by the metadata block, the
// integrity check and the preview, with members reported as progress.
const TarContents& tar_contents(FileContext& file);

// Kept for callers that name how far they look: both now walk the whole
// stream, which a compressed archive needed anyway.
enum class TarWalk {
    headers,
    full,
};

// Hands each member's name to `visit` in archive order and returns the
// member count.
std::uint64_t walk_tar(const std::string& path, TarWalk walk,
                       const std::function<void(const std::string& name)>& visit);

struct TarListing {
    std::uint64_t member_count = 0;
    std::vector<std::string> names;  // the first `max_names` names
};

// The member count and the first `max_names` names of a walk.
TarListing list_tar(const std::string& path, TarWalk walk, std::size_t max_names);

}  // namespace tavrel
