/*
 * Checks a JSON text against the grammar in a single forward scan and collects an outline of its
 * root on the way. One cursor moves through the text while a byte stack remembers which containers
 * are open, so nesting costs no recursion. The main loop alternates between reading a value and
 * handling what follows it, and the scanning helpers each leave the cursor just past what they
 * accepted. Member names go to a name list only at the two places the outline reports on; other
 * names are checked and dropped. The first fault ends the scan with an exception, and no partial
 * outline is returned.
 */
#include "readers/json_parser.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <functional>

namespace tavrel {

std::string_view json_kind_word(JsonKind kind)
{
    switch (kind) {
    case JsonKind::object: return "object";
    case JsonKind::array: return "array";
    case JsonKind::string: return "string";
    case JsonKind::integer: return "integer";
    case JsonKind::real: return "float";
    case JsonKind::boolean: return "boolean";
    case JsonKind::null: return "null";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "null";
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is no hex digit, so callers must test the result before shifting
// it into a number.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Picks the shortest form for the code point: U+20AC takes the three-byte branch and gives E2 82
// AC. A surrogate would be encoded like any other value here, so the caller replaces those first.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

enum Container : unsigned char { OBJECT, ARRAY };

// Names of one object, kept distinct in order of first appearance. Only the
// first `max_names` are kept as texts. Counting all distinct names of a huge
// object is done at the end by sorting their hashes: sequential memory
// traffic, where a hash set costs a cache miss per name.
class NameList {
public:
    NameList(std::vector<std::string>& names, std::size_t max_names, bool count_all)
        : names_(names), max_names_(max_names), count_all_(count_all) {}

    // `borrowed` says that `name` points into the input text, which outlives the list. Otherwise
    // it points into a temporary buffer and is copied before a view of it is stored.
    void add(std::string_view name, bool borrowed)
    {
        if (count_all_) {
            // The list holds views: a decoded name must outlive this call.
            const std::string_view kept =
                borrowed ? name : std::string_view(decoded_.emplace_back(name));
            // Repeats are stored as well; count() sorts them out, so memory grows with the number
            // of members rather than of distinct names.
            all_.push_back({std::hash<std::string_view>{}(kept), kept});
        }
        // Until max_names distinct names are found every name seen so far
        // is among them, so a linear look decides whether this one is new.
        if (names_.size() >= max_names_ ||
            std::find(names_.begin(), names_.end(), name) != names_.end())
            return;
        names_.emplace_back(name);
    }

    std::uint64_t count()
    {
        // Comparing the text when hashes are equal keeps equal names adjacent even if different
        // names collide. The loop below relies on that, since it compares each entry only with the
        // one before it.
        std::sort(all_.begin(), all_.end(), [](const Hashed& a, const Hashed& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.name < b.name;
        });
        std::uint64_t distinct = 0;
        // Each entry that differs from its predecessor starts a new group: the names a, b, a sort
        // into two neighbouring groups and count as 2. An empty list gives 0.
        for (std::size_t i = 0; i < all_.size(); ++i)
            distinct += i == 0 || all_[i].hash != all_[i - 1].hash || all_[i].name != all_[i - 1].name;
        return distinct;
    }

private:
    struct Hashed {
        std::uint64_t hash;
        std::string_view name;
    };

    std::vector<std::string>& names_;
    std::size_t max_names_;
    bool count_all_;
    std::vector<Hashed> all_;
    // A deque, because appending leaves the existing strings where they are. A vector would move
    // them when it grows, and views of short strings stored inside the string objects would
    // dangle.
    std::deque<std::string> decoded_;
};

class Parser {
public:
    Parser(std::string_view text, std::size_t max_names)
        : s_(text), max_names_(max_names) {}

    JsonOutline run();

private:
    [[noreturn]] void fail(std::size_t at, const std::string& what) const;
    void skip_space();
    char peek_or_fail(const char* expected);
    // Scans the string starting at the quote under the cursor. With `name`
    // given, puts its decoded text there (or a view of it into the input).
    void scan_string(std::string_view* name, std::string* buffer);
    JsonKind scan_number();
    void scan_word(std::string_view word);
    void member_name();

    // Not owned: the text must stay alive until run() has returned, because name views point into
    // it too.
    std::string_view s_;
    std::size_t i_ = 0;
    std::size_t max_names_;
    // Holds one Container value per open container, innermost last. Its size is the depth: 1 means
    // directly inside the root.
    std::vector<unsigned char> stack_;
    JsonOutline out_;
    // Both pointers refer to locals of run() and double as switches: null means that names of that
    // kind are not being collected.
    NameList* root_names_ = nullptr;
    NameList* first_names_ = nullptr;
};

void Parser::fail(std::size_t at, const std::string& what) const
{
    // Line and column are worked out only here, so the scan pays nothing.
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t k = 0; k < at && k < s_.size(); ++k) {
        const auto c = static_cast<unsigned char>(s_[k]);
        if (c == '\n') {
            ++line;
            // UTF-8 continuation bytes look like 10xxxxxx and are not counted, so a two-byte é
            // moves the column by one.
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    throw std::runtime_error("JSON syntax error at line " + std::to_string(line) + ", column " +
                             std::to_string(column) + ": " + what);
}

void Parser::skip_space()
{
    while (i_ < s_.size()) {
        const char c = s_[i_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
            return;
        ++i_;
    }
}

char Parser::peek_or_fail(const char* expected)
{
    // Leaves the cursor where it is; callers advance it once they have accepted the character.
    if (i_ >= s_.size())
        fail(i_, std::string("unexpected end of text, expected ") + expected);
    return s_[i_];
}

// Names the character at the start of `rest` for an error message.
std::string describe(std::string_view rest)
{
    // Needs a non-empty `rest`; callers have already made sure that the cursor is before the end.
    // Spaces and control characters fall through to the U+ form, as they would be invisible
    // between quotes.
    const auto u = static_cast<unsigned char>(rest[0]);
    if (u >= 0x21 && u < 0x7F)
        return std::string("unexpected character '") + rest[0] + "'";
    char32_t cp = u;
    if (u >= 0xC0) {  // the text is valid UTF-8, so the sequence is whole
        const int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
        // The mask keeps the payload bits of the lead byte: for C3 A9, `more` is 1, C3 & 1F gives
        // 3, and adding the six bits of A9 gives U+00E9.
        cp = u & (0x3F >> more);
        for (int k = 1; k <= more && static_cast<std::size_t>(k) < rest.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(rest[static_cast<std::size_t>(k)]) & 0x3F);
    }
    char text[64];
    std::snprintf(text, sizeof text, "unexpected character U+%04X%s", static_cast<unsigned>(cp),
                  cp == 0xFEFF ? " (byte-order mark)" : "");
    return text;
}

// Both arguments null means check only, with nothing copied. With `name` given, `buffer` is needed
// too, and a name containing an escape is a view into it, valid only until the buffer changes or
// goes away.
void Parser::scan_string(std::string_view* name, std::string* buffer)
{
    const std::size_t open = i_;
    ++i_;  // the opening quote
    const std::size_t begin = i_;
    bool escaped = false;
    if (buffer)
        buffer->clear();
    for (;;) {
        // Fast path: plain characters up to a quote, a backslash or a control.
        std::size_t k = i_;
        while (k < s_.size()) {
            // The unsigned cast matters: where char is signed, bytes from 0x80 up would be
            // negative and pass for control characters.
            const auto c = static_cast<unsigned char>(s_[k]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++k;
        }
        // Before the first escape nothing is copied, as the name may turn out to be a plain slice
        // of the input. From then on each plain run is appended.
        if (buffer && escaped)
            buffer->append(s_.substr(i_, k - i_));
        i_ = k;
        if (i_ >= s_.size())
            fail(open, "unterminated string");
        const char c = s_[i_];
        if (c == '"') {
            if (name)
                *name = escaped ? std::string_view(*buffer) : s_.substr(begin, i_ - begin);
            ++i_;
            return;
        }
        if (c != '\\')
            fail(i_, "control character inside a string");
        // The first escape ends the hope of a plain slice: everything since the opening quote is
        // copied once, and decoding continues in the buffer.
        if (buffer && !escaped) {
            buffer->assign(s_.substr(begin, i_ - begin));
            escaped = true;
        }
        if (i_ + 1 >= s_.size())
            fail(open, "unterminated string");
        const char e = s_[i_ + 1];
        char plain = 0;
        switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: fail(i_, "invalid escape sequence");
        }
        if (e != 'u') {
            if (buffer)
                buffer->push_back(plain);
            i_ += 2;
            continue;
        }
        // `at` is the first of the four digits, so `at - 2` puts the error on the backslash. The
        // length check comes first because the loop indexes without one.
        auto hex4 = [&](std::size_t at) {
            if (at + 4 > s_.size())
                fail(at - 2, "invalid \\u escape");
            char32_t v = 0;
            for (std::size_t d = 0; d < 4; ++d) {
                const int h = hex_value(s_[at + d]);
                if (h < 0)
                    fail(at - 2, "invalid \\u escape");
                v = (v << 4) | static_cast<char32_t>(h);
            }
            return v;
        };
        char32_t cp = hex4(i_ + 2);
        i_ += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF && i_ + 1 < s_.size() && s_[i_] == '\\' &&
            s_[i_ + 1] == 'u') {
            const char32_t low = hex4(i_ + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i_ += 6;
            }
        }
        // The grammar allows an unpaired surrogate; as text it shows as U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (buffer)
            append_utf8(*buffer, cp);
    }
}

JsonKind Parser::scan_number()
{
    const std::size_t start = i_;
    if (s_[i_] == '-')
        ++i_;
    if (i_ >= s_.size() || !is_digit(s_[i_]))
        fail(start, "invalid number");
    // A leading zero stands alone. For 01 the scan stops after the 0, and the caller then rejects
    // the 1 as an unexpected character after a value.
    if (s_[i_] == '0') {
        ++i_;
    } else {
        while (i_ < s_.size() && is_digit(s_[i_]))
            ++i_;
    }
    JsonKind kind = JsonKind::integer;
    if (i_ < s_.size() && s_[i_] == '.') {
        ++i_;
        if (i_ >= s_.size() || !is_digit(s_[i_]))
            fail(start, "invalid number: digits must follow the decimal point");
        while (i_ < s_.size() && is_digit(s_[i_]))
            ++i_;
        kind = JsonKind::real;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
        ++i_;
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-'))
            ++i_;
        if (i_ >= s_.size() || !is_digit(s_[i_]))
            fail(start, "invalid number: digits must follow the exponent");
        while (i_ < s_.size() && is_digit(s_[i_]))
            ++i_;
        kind = JsonKind::real;
    }
    return kind;
}

void Parser::scan_word(std::string_view word)
{
    // substr shortens itself at the end of the text, so a cut-off word like "tru" compares unequal
    // instead of reading too far. Trailing letters, as in "truex", are caught by the step after
    // the value.
    if (s_.substr(i_, word.size()) != word)
        fail(i_, "invalid literal, expected '" + std::string(word) + "'");
    i_ += word.size();
}

// Reads `"name" :` inside an object and records the name where it counts.
void Parser::member_name()
{
    if (peek_or_fail("a member name") != '"')
        fail(i_, describe(s_.substr(i_)) + ", expected a member name");
    NameList* list = nullptr;
    // Depth 1 is the root object, depth 2 an object directly inside the root array. The length
    // test is needed besides the pointer: an empty first element, as in [{}, {"a":1}], closes
    // without clearing first_names_, and by the second element the length is 2.
    if (stack_.size() == 1 && root_names_)
        list = root_names_;
    else if (stack_.size() == 2 && first_names_ && out_.array_length == 1)
        list = first_names_;
    if (list) {
        std::string_view name;
        std::string buffer;
        scan_string(&name, &buffer);
        // A name without escapes points into the input; one with escapes points into `buffer`,
        // which dies at the end of this block. Comparing the addresses tells the list which it is.
        list->add(name, name.data() != buffer.data());
    } else {
        scan_string(nullptr, nullptr);
    }
    skip_space();
    if (peek_or_fail("':'") != ':')
        fail(i_, describe(s_.substr(i_)) + ", expected ':' after a member name");
    ++i_;
    // The cursor now stands on the member's value, where the main loop expects it.
    skip_space();
}

// Runs once per Parser: it consumes the text, moves the outline out and leaves pointers to its own
// locals behind.
JsonOutline Parser::run()
{
    NameList root_names(out_.root_member_names, max_names_, true);
    NameList first_names(out_.first_element_names, max_names_, false);
    skip_space();
    bool at_root = true;
    for (;;) {
        // A value starts here.
        const char c = peek_or_fail("a value");
        JsonKind kind;
        bool opened = false;
        switch (c) {
        case '{':
            kind = JsonKind::object;
            break;
        case '[':
            kind = JsonKind::array;
            break;
        case '"':
            kind = JsonKind::string;
            break;
        case 't':
        case 'f':
            kind = JsonKind::boolean;
            break;
        case 'n':
            kind = JsonKind::null;
            break;
        default:
            if (c == '-' || is_digit(c)) {
                // A provisional kind that leads to the default branch below, where scan_number()
                // tells integer from real.
                kind = JsonKind::integer;
                break;
            }
            fail(i_, describe(s_.substr(i_)) + ", expected a value");
        }
        if (at_root) {
            out_.root = kind;
            if (kind == JsonKind::object)
                root_names_ = &root_names;
            at_root = false;
        } else if (stack_.size() == 1 && stack_[0] == ARRAY && out_.array_length == 1 &&
                   kind == JsonKind::object) {
            // Elements are counted before they are read, so a length of 1 here means that this is
            // the first one.
            out_.first_element_is_object = true;
            first_names_ = &first_names;
        }
        switch (kind) {
        case JsonKind::object:
        case JsonKind::array:
            ++i_;
            skip_space();
            stack_.push_back(kind == JsonKind::object ? OBJECT : ARRAY);
            opened = true;
            break;
        case JsonKind::string:
            scan_string(nullptr, nullptr);
            break;
        case JsonKind::boolean:
            scan_word(c == 't' ? "true" : "false");
            break;
        case JsonKind::null:
            scan_word("null");
            break;
        default: {
            const JsonKind number = scan_number();
            // Only a number that is itself the root corrects the recorded kind; nested numbers are
            // merely checked.
            if (stack_.empty())
                out_.root = number;
            break;
        }
        }
        if (opened) {
            const char first = peek_or_fail(kind == JsonKind::object ? "a member name or '}'"
                                                                     : "a value or ']'");
            if (kind == JsonKind::object && first != '}') {
                member_name();
                continue;
            }
            // The first element is counted here and each later one at its comma, so [1,2] goes
            // from 0 to 1 to 2 and an empty array stays at 0.
            if (kind == JsonKind::array && first != ']') {
                if (stack_.size() == 1)
                    ++out_.array_length;
                continue;
            }
            ++i_;  // an empty container closes at once
            stack_.pop_back();
        }
        // After a value: a separator, the close of its container, or the end.
        for (;;) {
            skip_space();
            if (stack_.empty()) {
                if (i_ < s_.size())
                    fail(i_, describe(s_.substr(i_)) + " after the end of the value");
                // Counting sorts all root names, so it waits until the whole text has proved
                // valid.
                if (root_names_)
                    out_.root_member_count = root_names.count();
                // The move is explicit because a member, unlike a local, would be copied on
                // return.
                return std::move(out_);
            }
            const bool object = stack_.back() == OBJECT;
            const char next = peek_or_fail(object ? "',' or '}'" : "',' or ']'");
            if (next == ',') {
                ++i_;
                skip_space();
                if (object) {
                    member_name();
                } else if (stack_.size() == 1) {
                    ++out_.array_length;
                }
                // After a comma a value must follow, so the closing bracket in [1,] fails as an
                // unexpected character. In an object member_name() rejects the brace in the same
                // way.
                break;  // the next value
            }
            // The closer must match the innermost container, which makes [1} an error.
            if (next != (object ? '}' : ']'))
                fail(i_, describe(s_.substr(i_)) + (object ? ", expected ',' or '}'" : ", expected ',' or ']'"));
            ++i_;
            stack_.pop_back();
            if (stack_.size() == 1 && first_names_)
                first_names_ = nullptr;  // the first element has closed
        }
    }
}

}  // namespace

JsonOutline parse_json_outline(std::string_view text, std::size_t max_names)
{
    // The outline owns its strings, so the result stays usable after `text` is gone.
    return Parser(text, max_names).run();
}

}  // namespace tavrel
