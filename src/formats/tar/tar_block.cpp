#include "formats/tar/tar_block.h"

#include "core/join.h"
#include "readers/tar_archive.h"

namespace tavrel {

namespace {
constexpr std::size_t LISTED_NAMES = 30;
}

void tar_block(FileContext& file, TagMap& tags)
{
    // The walk the integrity check and the preview use too: one
    // decompression per file, whoever asks first.
    const TarContents& contents = tar_contents(file);
    tags.set("TAR:MemberCount", std::to_string(contents.names.size()));
    tags.set("TAR:Members", join(contents.names, ", ", LISTED_NAMES));
}

}  // namespace tavrel
