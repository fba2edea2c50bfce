// The ZIP reader's own walk of the central directory (end record search,
// ZIP64 records, extra fields, Unicode Path names) and the member test: local
// headers against the directory, overlapping byte ranges, decompression
// within a budget, sizes and CRCs.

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
        require(entries.size() == archive.entry_count(), "entries and entry_count disagree");
        for (const ZipEntry& entry : entries) {
            decoded_name(entry, NameRule::language_flag);
            decoded_name(entry, NameRule::unicode_path_first);
        }
        if (!entries.empty())
            refused([&] { archive.find(entries.front().raw_name); });
        // A small budget keeps a run short; the walk is the same.
        ExpansionBudget budget;
        budget.min_bytes = 16u << 20;
        const ZipMemberTest test = archive.test_members(budget);
        require(!test.first_damaged || *test.first_damaged < entries.size(), "a damaged member beyond the directory");
        for (const std::uint64_t index : test.untested)
            require(index < entries.size(), "an untested member beyond the directory");
    });
    return 0;
}
