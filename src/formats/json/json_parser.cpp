#include "formats/json/json_parser.h"

#include "core/file_context.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <memory>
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
    return "null";
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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

    void add(const std::string& name)
    {
        if (count_all_) {
            // The text streams past in chunks, so every name is kept to
            // compare: these are the root object's names only.
            const std::string_view kept = keep(name);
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
        std::sort(all_.begin(), all_.end(), [](const Hashed& a, const Hashed& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.name < b.name;
        });
        std::uint64_t distinct = 0;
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
    // Names packed into blocks that never move, so views of them stay valid
    // and each costs its bytes, not a string object of its own.
    std::string_view keep(std::string_view name)
    {
        constexpr std::size_t BLOCK = 1 << 20;
        if (name.size() > BLOCK / 4) {
            blocks_.push_back(std::make_unique<char[]>(name.size()));
            std::memcpy(blocks_.back().get(), name.data(), name.size());
            return {blocks_.back().get(), name.size()};
        }
        if (open_block_ == nullptr || block_used_ + name.size() > BLOCK) {
            // A large name's block went to the back; the open block is kept
            // apart so it is not mistaken for it.
            open_block_ = blocks_.emplace_back(std::make_unique<char[]>(BLOCK)).get();
            block_used_ = 0;
        }
        char* at = open_block_ + block_used_;
        std::memcpy(at, name.data(), name.size());
        block_used_ += name.size();
        return {at, name.size()};
    }

    std::vector<Hashed> all_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* open_block_ = nullptr;
    std::size_t block_used_ = 0;
};

// The parser reads its text through a window that the source refills chunk
// by chunk: what lies before the cursor is dropped at each refill, so memory
// stays at about one chunk whatever the size of the text or of one token.
// Positions are absolute offsets into the text; line and column are counted
// over the dropped text as it goes, so an error can still name them.
class Parser {
public:
    Parser(const JsonSource& source, std::size_t max_names) : source_(source), max_names_(max_names) {}

    JsonOutline run();

private:
    std::uint64_t here() const { return base_ + i_; }
    // Makes at least `need` characters available from the cursor, or all
    // that are left; false when fewer than `need` are.
    bool fill(std::size_t need)
    {
        while (buf_.size() - i_ < need) {
            if (eof_)
                return false;
            refill();
        }
        return true;
    }
    void refill();
    // The character under the cursor, or -1 at the end of the text.
    int peek()
    {
        if (i_ < buf_.size() || fill(1))
            return static_cast<unsigned char>(buf_[i_]);
        return -1;
    }
    void count_position(std::string_view dropped);
    [[noreturn]] void fail(std::uint64_t at, const std::string& what);
    std::string describe_here();
    void skip_space();
    char peek_or_fail(const char* expected);
    // Scans the string starting at the quote under the cursor; with
    // `capture` given, puts its decoded text there.
    void scan_string(std::string* capture);
    char32_t hex4();
    JsonKind scan_number();
    void scan_word(std::string_view word);
    void member_name();
    void open_container(unsigned char kind);

    const JsonSource& source_;
    std::string buf_;
    std::size_t i_ = 0;
    std::uint64_t base_ = 0;  // offset of buf_[0] in the text
    bool eof_ = false;
    // Line and column of buf_[0].
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 1;
    // Start of the token being scanned, which an error may name after the
    // window has moved past it.
    std::uint64_t pin_ = 0;
    std::uint64_t pin_line_ = 0;
    std::uint64_t pin_column_ = 0;
    std::size_t max_names_;
    std::vector<unsigned char> stack_;
    JsonOutline out_;
    NameList* root_names_ = nullptr;
    NameList* first_names_ = nullptr;
    std::string name_;
};

// Bytes of `text` equal to `c`, and bytes that are not UTF-8 continuation
// bytes (that is, characters): this runs over every byte the window drops,
// so it must cost little beside the parse.
#if defined(__SSE2__)
// Per-byte counters bumped by compare masks, summed every 255 rounds; the
// last bytes by the scalar test.
template <class VectorMatch, class ByteMatch>
std::uint64_t count_matching(std::string_view text, VectorMatch vector_match, ByteMatch byte_match)
{
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (i + 16 <= text.size()) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= text.size(); ++round, i += 16)
            lanes = _mm_sub_epi8(lanes, vector_match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i))));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; i < text.size(); ++i)
        count += byte_match(static_cast<unsigned char>(text[i]));
    return count;
}

std::uint64_t count_equal(std::string_view text, unsigned char c)
{
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(c));
    return count_matching(
        text, [&](__m128i x) { return _mm_cmpeq_epi8(x, pattern); }, [&](unsigned char b) { return b == c; });
}

std::uint64_t count_characters(std::string_view text)
{
    // Continuation bytes are 0x80 to 0xBF: below 0xC0 as signed bytes.
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0xC0));
    return text.size() - count_matching(
                             text, [&](__m128i x) { return _mm_cmplt_epi8(x, limit); },
                             [](unsigned char b) { return (b & 0xC0) == 0x80; });
}
#else
std::uint64_t count_equal(std::string_view text, unsigned char c)
{
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), static_cast<char>(c)));
}

std::uint64_t count_characters(std::string_view text)
{
    return static_cast<std::uint64_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}
#endif

void Parser::count_position(std::string_view dropped)
{
    const std::size_t last_newline = dropped.rfind('\n');
    std::string_view tail = dropped;
    if (last_newline != std::string_view::npos) {
        line_ += count_equal(dropped.substr(0, last_newline + 1), '\n');
        column_ = 1;
        tail = dropped.substr(last_newline + 1);
    }
    column_ += count_characters(tail);
}

void Parser::refill()
{
    const std::string_view dropped(buf_.data(), i_);
    if (pin_ >= base_ && pin_ < here()) {
        const std::size_t split = static_cast<std::size_t>(pin_ - base_);
        count_position(dropped.substr(0, split));
        pin_line_ = line_;
        pin_column_ = column_;
        count_position(dropped.substr(split));
    } else {
        count_position(dropped);
    }
    buf_.erase(0, i_);
    base_ += i_;
    i_ = 0;
    if (!source_(buf_))
        eof_ = true;
}

void Parser::fail(std::uint64_t at, const std::string& what)
{
    std::uint64_t line = line_;
    std::uint64_t column = column_;
    if (at < base_) {  // a token start the window has left behind
        line = pin_line_;
        column = pin_column_;
    } else {
        for (std::size_t k = 0; k < at - base_ && k < buf_.size(); ++k) {
            const auto c = static_cast<unsigned char>(buf_[k]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column;
            }
        }
    }
    throw std::runtime_error("JSON syntax error at line " + std::to_string(line) + ", column " +
                             std::to_string(column) + ": " + what);
}

void Parser::skip_space()
{
    for (;;) {
        while (i_ < buf_.size()) {
            const char c = buf_[i_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
                return;
            ++i_;
        }
        if (!fill(1))
            return;
    }
}

char Parser::peek_or_fail(const char* expected)
{
    const int c = peek();
    if (c < 0)
        fail(here(), std::string("unexpected end of text, expected ") + expected);
    return static_cast<char>(c);
}

// Names the character under the cursor for an error message.
std::string Parser::describe_here()
{
    fill(4);
    const std::string_view rest = std::string_view(buf_).substr(i_);
    const auto u = static_cast<unsigned char>(rest[0]);
    if (u >= 0x21 && u < 0x7F)
        return std::string("unexpected character '") + rest[0] + "'";
    char32_t cp = u;
    if (u >= 0xC0) {  // the text is valid UTF-8, so the sequence is whole
        const int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
        cp = u & (0x3F >> more);
        for (int k = 1; k <= more && static_cast<std::size_t>(k) < rest.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(rest[static_cast<std::size_t>(k)]) & 0x3F);
    }
    char text[64];
    std::snprintf(text, sizeof text, "unexpected character U+%04X%s", static_cast<unsigned>(cp),
                  cp == 0xFEFF ? " (byte-order mark)" : "");
    return text;
}

// Four hex digits after the "\u" under the cursor.
char32_t Parser::hex4()
{
    if (!fill(6))
        fail(here(), "invalid \\u escape");
    char32_t v = 0;
    for (std::size_t d = 2; d < 6; ++d) {
        const int h = hex_value(buf_[i_ + d]);
        if (h < 0)
            fail(here(), "invalid \\u escape");
        v = (v << 4) | static_cast<char32_t>(h);
    }
    return v;
}

void Parser::scan_string(std::string* capture)
{
    const std::uint64_t open = pin_ = here();
    ++i_;  // the opening quote
    if (capture)
        capture->clear();
    for (;;) {
        // Fast path: plain characters up to a quote, a backslash or a control.
        std::size_t k = i_;
        while (k < buf_.size()) {
            const auto c = static_cast<unsigned char>(buf_[k]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++k;
        }
        if (capture)
            capture->append(buf_, i_, k - i_);
        i_ = k;
        if (i_ >= buf_.size()) {
            if (!fill(1))
                fail(open, "unterminated string");
            continue;
        }
        const char c = buf_[i_];
        if (c == '"') {
            ++i_;
            return;
        }
        if (c != '\\')
            fail(here(), "control character inside a string");
        if (!fill(2))
            fail(open, "unterminated string");
        const char e = buf_[i_ + 1];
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
        default: fail(here(), "invalid escape sequence");
        }
        if (e != 'u') {
            if (capture)
                capture->push_back(plain);
            i_ += 2;
            continue;
        }
        char32_t cp = hex4();
        i_ += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF && fill(2) && buf_[i_] == '\\' && buf_[i_ + 1] == 'u') {
            const char32_t low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i_ += 6;
            }
        }
        // The grammar allows an unpaired surrogate; as text it shows as U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (capture)
            append_utf8(*capture, cp);
    }
}

JsonKind Parser::scan_number()
{
    const std::uint64_t start = pin_ = here();
    const auto digit_here = [&] {
        const int c = peek();
        return c >= '0' && c <= '9';
    };
    if (peek() == '-')
        ++i_;
    if (!digit_here())
        fail(start, "invalid number");
    if (peek() == '0') {
        ++i_;
    } else {
        while (digit_here())
            ++i_;
    }
    JsonKind kind = JsonKind::integer;
    if (peek() == '.') {
        ++i_;
        if (!digit_here())
            fail(start, "invalid number: digits must follow the decimal point");
        while (digit_here())
            ++i_;
        kind = JsonKind::real;
    }
    if (const int e = peek(); e == 'e' || e == 'E') {
        ++i_;
        if (const int sign = peek(); sign == '+' || sign == '-')
            ++i_;
        if (!digit_here())
            fail(start, "invalid number: digits must follow the exponent");
        while (digit_here())
            ++i_;
        kind = JsonKind::real;
    }
    return kind;
}

void Parser::scan_word(std::string_view word)
{
    fill(word.size());
    if (std::string_view(buf_).substr(i_, word.size()) != word)
        fail(here(), "invalid literal, expected '" + std::string(word) + "'");
    i_ += word.size();
}

void Parser::open_container(unsigned char kind)
{
    if (stack_.size() >= MAX_JSON_DEPTH)
        fail(here(), "nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels, which is not parsed");
    stack_.push_back(kind);
}

// Reads `"name" :` inside an object and records the name where it counts.
void Parser::member_name()
{
    if (peek_or_fail("a member name") != '"')
        fail(here(), describe_here() + ", expected a member name");
    NameList* list = nullptr;
    if (stack_.size() == 1 && root_names_)
        list = root_names_;
    else if (stack_.size() == 2 && first_names_ && out_.array_length == 1)
        list = first_names_;
    if (list) {
        scan_string(&name_);
        list->add(name_);
    } else {
        scan_string(nullptr);
    }
    skip_space();
    if (peek_or_fail("':'") != ':')
        fail(here(), describe_here() + ", expected ':' after a member name");
    ++i_;
    skip_space();
}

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
                kind = JsonKind::integer;
                break;
            }
            fail(here(), describe_here() + ", expected a value");
        }
        if (at_root) {
            out_.root = kind;
            if (kind == JsonKind::object)
                root_names_ = &root_names;
            at_root = false;
        } else if (stack_.size() == 1 && stack_[0] == ARRAY && out_.array_length == 1 &&
                   kind == JsonKind::object) {
            out_.first_element_is_object = true;
            first_names_ = &first_names;
        }
        switch (kind) {
        case JsonKind::object:
        case JsonKind::array:
            open_container(kind == JsonKind::object ? OBJECT : ARRAY);
            ++i_;
            skip_space();
            opened = true;
            break;
        case JsonKind::string:
            scan_string(nullptr);
            break;
        case JsonKind::boolean:
            scan_word(c == 't' ? "true" : "false");
            break;
        case JsonKind::null:
            scan_word("null");
            break;
        default: {
            const JsonKind number = scan_number();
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
                if (peek() >= 0)
                    fail(here(), describe_here() + " after the end of the value");
                if (root_names_)
                    out_.root_member_count = root_names.count();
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
                break;  // the next value
            }
            if (next != (object ? '}' : ']'))
                fail(here(), describe_here() + (object ? ", expected ',' or '}'" : ", expected ',' or ']'"));
            ++i_;
            stack_.pop_back();
            if (stack_.size() == 1 && first_names_)
                first_names_ = nullptr;  // the first element has closed
        }
    }
}

}  // namespace

JsonOutline parse_json_outline(const JsonSource& source, std::size_t max_names)
{
    return Parser(source, max_names).run();
}

JsonOutline parse_json_outline(std::string_view text, std::size_t max_names)
{
    constexpr std::size_t PIECE = 64 * 1024;
    std::size_t at = 0;
    const JsonSource pieces = [&](std::string& out) {
        if (at >= text.size())
            return false;
        const std::string_view piece = text.substr(at, PIECE);
        out.append(piece);
        at += piece.size();
        return true;
    };
    return parse_json_outline(pieces, max_names);
}

JsonOutline parse_json_file(const std::string& path, Utf8Mode mode)
{
    Utf8FileReader reader(path, mode);
    return parse_json_outline([&](std::string& out) { return reader.next(out); });
}

const JsonReading& shared_json_reading(FileContext& file)
{
    return file.shared<JsonReading>([&] {
        JsonReading reading;
        Utf8FileReader reader(file.path(), Utf8Mode::strict, file.content_tap());
        std::exception_ptr read_failure;
        const JsonSource source = [&](std::string& out) {
            try {
                return reader.next(out);
            } catch (...) {
                read_failure = std::current_exception();
                throw;
            }
        };
        try {
            reading.outline = parse_json_outline(source);
        } catch (...) {
            if (read_failure) {
                reading.strict_failure = read_failure;
                return reading;
            }
            reading.parse_failure = std::current_exception();
            try {
                std::string scrap;
                while (reader.next(scrap))
                    scrap.clear();
            } catch (...) {
                reading.strict_failure = std::current_exception();
            }
        }
        return reading;
    });
}

}  // namespace tavrel
