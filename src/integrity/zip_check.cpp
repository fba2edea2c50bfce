#include "integrity/zip_check.h"

#include "readers/zip_archive.h"

#include <stdexcept>

namespace tavrel {

CheckOutcome check_zip(FileContext& file)
{
    const std::string& path = file.path();
    const ZipArchive archive(path);
    if (const auto damaged = archive.first_damaged_member()) {
        // The stored name, shown the way the metadata block shows it.
        const ZipEntry& entry = archive.entry(*damaged);
        throw std::runtime_error("First bad file: " + decoded_name(entry, NameRule::language_flag));
    }
    return healthy("ZIP CRC checks passed for all members.");
}

}  // namespace tavrel
