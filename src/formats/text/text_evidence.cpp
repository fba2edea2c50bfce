#include "formats/text/text_evidence.h"

#include "core/number_text.h"

#include <algorithm>
#include <filesystem>

namespace tavrel {

// The record's bytes as the file held them, near enough: its fields, the
// commas between them and the line break; quotes are not counted.
std::uint64_t record_bytes(const std::vector<std::string>& record)
{
    std::uint64_t bytes = record.empty() ? 1 : record.size();
    for (const std::string& field : record)
        bytes += field.size();
    return bytes;
}

// A file that ended within the records read was parsed whole; otherwise the
// verdict covers only its start, and the share is estimated from the bytes
// those records took.
Evidence records_evidence(const std::string& path, std::uint64_t records, std::uint64_t bytes, bool to_end)
{
    if (to_end)
        return evidence(EvidenceLevel::parsed, "every record is strict UTF-8 and well-formed CSV; CSV stores no checksum",
                        share_text(records, records, "records read"));
    std::error_code failed;
    const std::uint64_t size = std::filesystem::file_size(path, failed);
    if (failed || bytes == 0)
        return evidence(EvidenceLevel::partial, "the first " + group_thousands(records) + " records; the rest was not read");
    const std::uint64_t about = std::max(records, records * size / std::max<std::uint64_t>(bytes, 1));
    return evidence(EvidenceLevel::partial,
                    "the first " + group_thousands(records) + " of about " + group_thousands(about) + " records",
                    "about " + share_text(std::min(bytes, size), size, "bytes read"));
}

// Only the start of a long text is judged: the verdict covers the bytes the
// strict decoder took, not the file.
Evidence text_evidence(const std::string& path, const TextReading::StrictReach& reach)
{
    std::error_code failed;
    const std::uint64_t size = std::filesystem::file_size(path, failed);
    if (reach.whole_file || (!failed && reach.bytes >= size))
        return evidence(EvidenceLevel::parsed, "every character is strict UTF-8; text stores no checksum",
                        share_text(reach.bytes, reach.bytes, "bytes read") + ", " +
                            count_text(reach.chars, "character", "characters"));
    return evidence(EvidenceLevel::partial,
                    "the first " + group_thousands(reach.chars) + " characters are strict UTF-8; the rest was not read",
                    failed ? count_text(reach.bytes, "byte", "bytes") + " read"
                           : share_text(reach.bytes, size, "bytes read"));
}

}  // namespace tavrel
