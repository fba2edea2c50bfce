#include "engine/tar_block.h"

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
    std::string members;
    for (std::size_t i = 0; i < contents.names.size() && i < LISTED_NAMES; ++i) {
        if (i > 0)
            members += ", ";
        members += contents.names[i];
    }
    tags.set("TAR:MemberCount", std::to_string(contents.names.size()));
    tags.set("TAR:Members", std::move(members));
}

}  // namespace tavrel
