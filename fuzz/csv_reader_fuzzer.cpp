// The CSV reader's record splitting, strict and lenient.

#include "fuzz_support.h"

#include "formats/csv/csv_reader.h"

#include <vector>

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

// Drains the reader into memory. An error thrown midway discards the records read so far, so a
// caller gets every record or none.
std::vector<std::vector<std::string>> all_records(const std::string& path, Utf8Mode mode)
{
    CsvReader reader(path, mode);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    while (reader.next(fields))
        records.push_back(fields);
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = as_bytes(data, size);
    const MemoryFile file(bytes);

    std::vector<std::vector<std::string>> lenient;
    // Input refused even in lenient mode ends the run here, as there are no records to hold the
    // bounds below against.
    if (refused([&] { lenient = all_records(file.path(), Utf8Mode::lenient); }))
        return 0;
    // Every record takes at least one byte of the file.
    require(lenient.size() <= size, "more records than bytes");
    std::size_t text_bytes = 0;
    for (const auto& record : lenient)
        for (const auto& field : record)
            text_bytes += field.size();
    require(text_bytes <= size, "fields hold more text than the file can yield");

    std::vector<std::vector<std::string>> strict;
    // Strict mode may refuse what lenient mode accepted, so a refusal here is no finding; `strict`
    // is then still empty and must not be compared.
    if (!refused([&] { strict = all_records(file.path(), Utf8Mode::strict); }))
        require(strict == lenient, "strict and lenient records differ on well-formed input");
    return 0;
}
