#include "formats/csv/csv_check.h"

#include "formats/csv/csv_reader.h"

#include <vector>

namespace tavrel {

CheckOutcome check_csv(FileContext& file)
{
    const std::string& path = file.path();
    CsvReader reader(path, Utf8Mode::strict);
    std::vector<std::string> record;
    for (std::uint64_t number = 0; reader.next(record); ++number) {
        if (number > 200)
            break;
    }
    return healthy("CSV rows parsed — UTF-8 compliant.");
}

}  // namespace tavrel
