#include "formats/json/json_check.h"

#include "formats/json/json_parser.h"

namespace tavrel {

CheckOutcome check_json(FileContext& file)
{
    // A byte-order mark stays in the text as U+FEFF, which JSON does not
    // allow before a value, so such a file fails the parse. A decoding
    // fault anywhere in the file comes before any syntax error.
    const JsonReading& reading = shared_json_reading(file);
    if (reading.strict_failure)
        std::rethrow_exception(reading.strict_failure);
    if (reading.parse_failure)
        std::rethrow_exception(reading.parse_failure);
    CheckOutcome outcome = healthy("JSON fully parses without syntax errors.");
    outcome.evidence = whole_text_parsed(file.path(), "the whole text parsed as JSON; JSON stores no checksum");
    return outcome;
}

}  // namespace tavrel
