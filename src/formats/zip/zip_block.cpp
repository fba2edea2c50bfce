#include "formats/zip/zip_block.h"

#include "core/human_size.h"
#include "core/join.h"
#include "core/utf8.h"
#include "readers/zip_archive.h"

#include <limits>
#include <vector>

namespace tavrel {

namespace {
constexpr std::size_t LISTED_NAMES = 30;
}

void zip_block(FileContext& file, TagMap& tags)
{
    // Only the central directory is read, by the same reading the check and
    // the preview use.
    const ZipArchive& archive = zip_archive(file);
    const auto& entries = archive.entries();
    std::vector<std::string> listed;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < LISTED_NAMES)
            listed.push_back(decoded_name(entries[i], NameRule::language_flag));
        // Sizes come from the file and may be hostile: saturate, never wrap.
        const std::uint64_t size = entries[i].uncompressed_size;
        total = size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + size;
    }
    const std::string comment = decode_utf8(archive.comment_bytes(), Utf8Mode::lenient);
    tags.set("ZIP:MemberCount", std::to_string(entries.size()));
    tags.set("ZIP:Members", join(listed, ", "));
    tags.set("ZIP:UncompressedSize", human_size(total));
    tags.set("ZIP:Comment", comment);
}

}  // namespace tavrel
