/*
 * Checks the JSON outline parser from both sides: texts it must accept are compared by the fields
 * of the outline, texts it must refuse by the exact wording of the error. Accepting tests call
 * parse_json_outline directly, so an unexpected exception fails them. Refusing tests go through
 * failure(), which turns the exception into a string that can stand in a table. The outline fields
 * covered are the kind of the root, the distinct names of a root object, and the length and first
 * element of a root array.
 */
#include "formats/json/json_parser.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tavrel::JsonKind;
using tavrel::parse_json_outline;
using Names = std::vector<std::string>;

// Turns a std::runtime_error into its message; another type of exception passes through and fails
// the test. A text that parses gives "accepted", which matches no expected message, so wrongly
// accepted input shows up as a plain mismatch.
std::string failure(std::string_view text)
{
    try {
        parse_json_outline(text);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "accepted";
}

}  // namespace

TEST(JsonParser, NamesTheKindOfEveryRoot)
{
    // The spelling decides between integer and float, not the value: -0 has neither fraction nor
    // exponent, while 1e400 is a float although it lies beyond the range of a double.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"{}", "object"},
        {"[]", "array"},
        {"\"x\"", "string"},
        {"-0", "integer"},
        {"123456789012345678901234567890123456789", "integer"},  // beyond 64 bits
        {"1.5", "float"},
        {"1e400", "float"},
        {"-2E-3", "float"},
        {"true", "boolean"},
        {"false", "boolean"},
        {" \t\r\n null \n", "null"},
    };
    for (const auto& [text, word] : cases)
        EXPECT_EQ(tavrel::json_kind_word(parse_json_outline(text).root), word) << text;
}

TEST(JsonParser, ListsDistinctMemberNamesInOrderOfFirstAppearance)
{
    const auto outline = parse_json_outline(
        R"({"b":1,"a":{"deep":[1,{"x":2}]},"b":[3],"k\u00e9y":null,"t\"q\\":0,"":1,"\ud83d\ude00":2})");
    EXPECT_EQ(outline.root, JsonKind::object);
    // The root has seven members, but b comes twice and counts once. The names deep and x lie
    // further down and do not count.
    EXPECT_EQ(outline.root_member_count, 6u);
    EXPECT_EQ(outline.root_member_names,
              (Names{"b", "a", "k\xc3\xa9y", "t\"q\\", "", "\xf0\x9f\x98\x80"}));

    // The same name escaped or not is the same name.
    EXPECT_EQ(parse_json_outline(R"({"a":1,"\u0061":2})").root_member_count, 1u);

    // Builds k0 to k24 to pass the limit on listed names: the count still reaches 25, while the
    // list stops at 20 and so ends with k19.
    std::string many = "{";
    for (int i = 0; i < 25; ++i)
        many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    many += "}";
    const auto wide = parse_json_outline(many);
    EXPECT_EQ(wide.root_member_count, 25u);
    ASSERT_EQ(wide.root_member_names.size(), 20u);
    EXPECT_EQ(wide.root_member_names.back(), "k19");
}

TEST(JsonParser, OutlinesARootArrayByItsFirstElement)
{
    // The repeated x is listed once, z is nested too deep, and w belongs to the second element.
    // All three elements count for the length, whatever their kind.
    const auto objects = parse_json_outline(R"([{"x":1,"y":{"z":0},"x":2},{"w":1},3])");
    EXPECT_EQ(objects.array_length, 3u);
    EXPECT_TRUE(objects.first_element_is_object);
    EXPECT_EQ(objects.first_element_names, (Names{"x", "y"}));

    // An empty object gives no names, just as a first element that is no object does; the flag is
    // what tells the two apart.
    const auto empty_first = parse_json_outline(R"([{}, {"a":1}])");
    EXPECT_TRUE(empty_first.first_element_is_object);
    EXPECT_EQ(empty_first.first_element_names, Names{});

    // Neither the object inside the nested array nor the one after it may stand in for the first
    // element.
    const auto scalar_first = parse_json_outline(R"([[{"a":1}], {"b":2}])");
    EXPECT_EQ(scalar_first.array_length, 2u);
    EXPECT_FALSE(scalar_first.first_element_is_object);
    EXPECT_EQ(scalar_first.first_element_names, Names{});

    const auto empty = parse_json_outline("[ ]");
    EXPECT_EQ(empty.array_length, 0u);
    EXPECT_FALSE(empty.first_element_is_object);
}

TEST(JsonParser, AcceptsNestingOfAnyDepthWithoutRecursion)
{
    // A million levels would exhaust a usual call stack if each level took a frame of its own. The
    // outermost array holds one element, hence the length 1.
    const std::size_t depth = 1'000'000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ(parse_json_outline(deep).array_length, 1u);
    // One closing bracket is missing. Comparing 23 characters fixes that it is a syntax error and
    // leaves the position open.
    EXPECT_EQ(failure(std::string(depth, '[') + std::string(depth - 1, ']')).substr(0, 23),
              "JSON syntax error at li");
}

TEST(JsonParser, RejectsWhatTheGrammarDoesNotAllowWithItsPosition)
{
    // Columns count characters, not bytes: after the quote and the two-byte é, the tab stands in
    // column 3. A bad number, literal or unterminated string is reported where it starts, a bad
    // escape at its backslash. In 01 the 0 is already a whole value, so the 1 is left over in
    // column 2.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "JSON syntax error at line 1, column 1: unexpected end of text, expected a value"},
        {"\xef\xbb\xbf{}",
         "JSON syntax error at line 1, column 1: unexpected character U+FEFF (byte-order mark), "
         "expected a value"},
        {"{\n  \"a\": 1,\n}",
         "JSON syntax error at line 3, column 1: unexpected character '}', expected a member name"},
        {"[1,]", "JSON syntax error at line 1, column 4: unexpected character ']', expected a value"},
        {"{\"a\" 1}",
         "JSON syntax error at line 1, column 6: unexpected character '1', expected ':' after a "
         "member name"},
        {"[1 2]",
         "JSON syntax error at line 1, column 4: unexpected character '2', expected ',' or ']'"},
        {"{} x", "JSON syntax error at line 1, column 4: unexpected character 'x' after the end of the value"},
        {"\"\xc3\xa9\t\"", "JSON syntax error at line 1, column 3: control character inside a string"},
        {"\"abc", "JSON syntax error at line 1, column 1: unterminated string"},
        {"\"\\x\"", "JSON syntax error at line 1, column 2: invalid escape sequence"},
        {"\"\\u12g4\"", "JSON syntax error at line 1, column 2: invalid \\u escape"},
        {"01", "JSON syntax error at line 1, column 2: unexpected character '1' after the end of the value"},
        {"1.", "JSON syntax error at line 1, column 1: invalid number: digits must follow the decimal point"},
        {"-", "JSON syntax error at line 1, column 1: invalid number"},
        {"1e+", "JSON syntax error at line 1, column 1: invalid number: digits must follow the exponent"},
        {"tru", "JSON syntax error at line 1, column 1: invalid literal, expected 'true'"},
        {"NaN", "JSON syntax error at line 1, column 1: unexpected character 'N', expected a value"},
        {"[1] // note", "JSON syntax error at line 1, column 5: unexpected character '/' after the end of the value"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(failure(text), message) << text;
}
