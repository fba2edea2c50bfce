#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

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

// Validates `text` (valid UTF-8, as the text decoder yields it) against the
// JSON grammar of RFC 8259, with no extensions: no comments, no trailing
// commas, no NaN, no byte-order mark. Numbers of any size and nesting of any
// depth are accepted; the parser keeps its own stack, one byte per level.
// Keeps at most `max_names` names in each name list. Throws
// std::runtime_error naming the line and column (in characters) of the fault.
JsonOutline parse_json_outline(std::string_view text, std::size_t max_names = 20);

}  // namespace tavrel
