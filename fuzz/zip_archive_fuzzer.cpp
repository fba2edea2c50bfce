// The ZIP reader's own walk of the central directory (end record search,
// ZIP64 locator, extra fields, Unicode Path names) beside libzip's, and the
// local header comparison of the member check.

#include "fuzz_support.h"

#include "readers/zip_archive.h"

using namespace tavrel;
using namespace tavrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(as_bytes(data, size));
    refused([&] {
        const ZipArchive archive(file.path());
        archive.comment_bytes();
        const auto& entries = archive.entries();
        require(entries.size() == archive.entry_count(), "directory walk and libzip count differently");
        for (const ZipEntry& entry : entries) {
            decoded_name(entry, NameRule::language_flag);
            decoded_name(entry, NameRule::unicode_path_first);
        }
        if (!entries.empty())
            archive.find(entries.front().raw_name);
        const auto damaged = archive.first_damaged_member();
        require(!damaged || *damaged < entries.size(), "a damaged member beyond the directory");
    });
    return 0;
}
