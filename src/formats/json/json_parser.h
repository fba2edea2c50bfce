#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

class FileContext;
enum class Utf8Mode;

// The kind of a JSON value; "integer" is a number written without fraction
// and exponent, "float" one written with either.
enum class JsonKind { object, array, string, integer, real, boolean, null };

// "object", "array", "string", "integer", "float", "boolean", "null".
std::string_view json_kind_word(JsonKind kind);

// The outline of a JSON text, gathered in one pass without building a tree.
// Member names are decoded; a name repeated in one object counts once, at
// its first place.
struct JsonOutline {
    JsonKind root = JsonKind::null;
    // Root object: number of distinct member names, and the first ones.
    std::uint64_t root_member_count = 0;
    std::vector<std::string> root_member_names;
    // Root array: number of elements, whether the first is an object, and
    // that object's first distinct member names.
    std::uint64_t array_length = 0;
    bool first_element_is_object = false;
    std::vector<std::string> first_element_names;
};

// Containers nested deeper than this are refused: the parser keeps its own
// stack, one byte per level, which a file of nothing but brackets would
// otherwise grow to its own size.
constexpr std::size_t MAX_JSON_DEPTH = 10'000'000;

// Appends the next piece of the text to its argument; false once the text
// has ended (and nothing was appended).
using JsonSource = std::function<bool(std::string&)>;

// Validates a text (valid UTF-8, as the text decoder yields it) against the
// JSON grammar of RFC 8259, with no extensions: no comments, no trailing
// commas, no NaN, no byte-order mark. Numbers and strings of any size are
// accepted, nesting up to MAX_JSON_DEPTH, without recursion. The text is
// read piece by piece from `source` and only about one piece is held, apart
// from the root object's member names, which are kept to count them.
// Keeps at most `max_names` names in each name list. Throws
// std::runtime_error naming the line and column (in characters) of the fault.
JsonOutline parse_json_outline(const JsonSource& source, std::size_t max_names = 20);
JsonOutline parse_json_outline(std::string_view text, std::size_t max_names = 20);

// The file's text decoded chunk by chunk and parsed as it comes.
JsonOutline parse_json_file(const std::string& path, Utf8Mode mode);

// One strict pass over a JSON file for the metadata block and the check.
// On a syntax error the rest of the file is still decoded, since a file
// that is not UTF-8 fails for that first, wherever the fault lies.
struct JsonReading {
    JsonOutline outline;                // when neither failure is set
    std::exception_ptr parse_failure;   // valid UTF-8, but not JSON
    std::exception_ptr strict_failure;  // the strict read failed; a lenient read may still parse
};
const JsonReading& shared_json_reading(FileContext& file);

}  // namespace tavrel
