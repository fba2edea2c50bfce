#include "integrity/json_check.h"

#include "core/utf8.h"
#include "readers/json_parser.h"

namespace tavrel {

CheckOutcome check_json(FileContext& file)
{
    const std::string& path = file.path();
    // A byte-order mark stays in the text as U+FEFF, which JSON does not
    // allow before a value, so such a file fails the parse.
    parse_json_outline(read_text_file(path, Utf8Mode::strict));
    return healthy("JSON fully parses without syntax errors.");
}

}  // namespace tavrel
