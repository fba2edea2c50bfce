#include "engine/tar_block.h"

#include "readers/tar_archive.h"

namespace tavrel {

namespace {
constexpr std::size_t LISTED_NAMES = 30;
}

void tar_block(FileContext& file, TagMap& tags)
{
    const std::string& path = file.path();
    const TarListing listing = list_tar(path, TarWalk::headers, LISTED_NAMES);
    std::string members;
    for (std::size_t i = 0; i < listing.names.size(); ++i) {
        if (i > 0)
            members += ", ";
        members += listing.names[i];
    }
    tags.set("TAR:MemberCount", std::to_string(listing.member_count));
    tags.set("TAR:Members", std::move(members));
}

}  // namespace tavrel
