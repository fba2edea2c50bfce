#include "integrity/csv_check.h"

#include "core/number_text.h"
#include "readers/csv_reader.h"

#include <filesystem>
#include <vector>

namespace tavrel {
namespace {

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

}  // namespace

CheckOutcome check_csv(FileContext& file)
{
    const std::string& path = file.path();
    CsvReader reader(path, Utf8Mode::strict);
    std::vector<std::string> record;
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    bool to_end = true;
    for (std::uint64_t number = 0; reader.next(record); ++number) {
        ++records;
        bytes += record_bytes(record);
        if (number > 200) {
            to_end = false;
            break;
        }
    }
    CheckOutcome outcome = healthy("CSV rows parsed — UTF-8 compliant.");
    outcome.evidence = records_evidence(path, records, bytes, to_end);
    return outcome;
}

}  // namespace tavrel
