/*
 * Decodes a CSV file's leading records as strict UTF-8 and reports how many records and bytes it
 * covered; a decoding or size failure leaves as an exception from the reader.
 */
#include "formats/csv/csv_check.h"

#include "formats/csv/csv_reader.h"
#include "formats/text/text_evidence.h"

#include <vector>

namespace tavrel {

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
        // Record 201 is already counted here, so a longer file reports 202 records.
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
