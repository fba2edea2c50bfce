/*
 * Encodes and decodes what passes between the scanning program and its workers. A request is a
 * header line of numbers followed by exactly as many bytes as it announces, so take_request can
 * cut it from a buffer that fills piece by piece. Answers are JSON: object_members and
 * array_elements split one level into raw slices, and string_value or whole_number decodes a slice
 * when its caller wants it. Base64 carries raw bytes as text. Malformed input throws
 * std::runtime_error.
 */
#include "scan/protocol.h"

#include "core/json_text.h"
#include "core/utf8.h"

#include <charconv>
#include <stdexcept>

namespace tavrel::scan_protocol {

// Writes "id what path-size[ block-size]", a newline, the path, then the block of left-out
// libraries. Request 7 with what 3 and path "/a/b" becomes "7 3 4", a newline and "/a/b". Because
// the path's length is given in bytes, a path may itself contain spaces or newlines.
std::string encode_request(const Request& request)
{
    std::string block;
    // One line per library, name and failure parted by a tab. take_request splits on these two
    // characters, so neither may occur in a name, nor a newline in a failure.
    for (const LeftOut& library : request.left_out)
        block += library.library + '\t' + library.failure + '\n';
    std::string out = std::to_string(request.id) + ' ' + std::to_string(request.what) + ' ' +
                      std::to_string(request.path.size());
    // The fourth number is left out when there is no block; take_request reads its absence as 0.
    if (!block.empty())
        out += ' ' + std::to_string(block.size());
    out += '\n';
    out += request.path;
    out += block;
    return out;
}

namespace {

// Takes one number off the front of the header, with the single space after it. from_chars skips
// no blanks, so a second space makes the next call throw.
std::uint64_t header_number(std::string_view& header)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), value);
    if (error != std::errc() || end == header.data())
        throw std::runtime_error("malformed request header");
    header.remove_prefix(static_cast<std::size_t>(end - header.data()));
    if (!header.empty() && header.front() == ' ')
        header.remove_prefix(1);
    return value;
}

[[noreturn]] void malformed() { throw std::runtime_error("malformed JSON answer"); }

void skip_space(std::string_view text, std::size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r'))
        ++at;
}

// Moves `at` from an opening quote to just past the closing one, without decoding anything.
void skip_string(std::string_view text, std::size_t& at)
{
    if (at >= text.size() || text[at] != '"')
        malformed();
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"') {
            ++at;
            return;
        }
    }
    malformed();
}

// Past one value of any kind; containers are walked with a depth count so a
// deep answer cannot exhaust the stack.
void skip_value(std::string_view text, std::size_t& at)
{
    skip_space(text, at);
    if (at >= text.size())
        malformed();
    if (text[at] == '"')
        return skip_string(text, at);
    // Numbers, true, false and null run up to the next delimiter; their spelling is left to
    // whoever decodes the slice.
    if (text[at] != '{' && text[at] != '[') {
        const std::size_t start = at;
        while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && text[at] != ' ')
            ++at;
        // Nothing before the delimiter means a missing value, as in "[1,]", which is how a
        // trailing comma in an array is refused.
        if (at == start)
            malformed();
        return;
    }
    std::size_t depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            // Strings are passed whole, so brackets inside them do not change the depth.
            skip_string(text, at);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            // The first character was an opening bracket, so depth is at least 1 here. For
            // [{"a":1},2] it goes 1, 2, 1, 0, and the walk ends just past the last bracket.
            if (--depth == 0) {
                ++at;
                return;
            }
        }
        ++at;
    }
    malformed();
}

// Reads exactly four hex digits at `at`. Comparing the end pointer refuses shorter runs such as
// "12g4", where from_chars would stop early and still report success.
std::uint32_t hex4(std::string_view text, std::size_t at)
{
    std::uint32_t value = 0;
    if (at + 4 > text.size() ||
        std::from_chars(text.data() + at, text.data() + at + 4, value, 16).ptr != text.data() + at + 4)
        malformed();
    return value;
}

}  // namespace

// Cuts the first complete request off the front of `buffer`. Returns nothing, and leaves the
// buffer as it is, while bytes are still to come, so the caller appends more and calls again.
// After a request is returned the buffer may already hold the next one.
std::optional<Request> take_request(std::string& buffer)
{
    const auto newline = buffer.find('\n');
    if (newline == std::string::npos) {
        // A header is a few numbers, so this many bytes without a newline are not one; throwing
        // keeps the buffer from growing while waiting for it.
        if (buffer.size() > 64)
            throw std::runtime_error("malformed request header");
        return std::nullopt;
    }
    std::string_view header(buffer.data(), newline);
    Request request;
    request.id = header_number(header);
    request.what = static_cast<unsigned>(header_number(header));
    const std::uint64_t length = header_number(header);
    const std::uint64_t block_length = header.empty() ? 0 : header_number(header);
    if (!header.empty())
        throw std::runtime_error("malformed request header");
    // The bytes after the newline. The path is checked first, so the subtraction cannot wrap, and
    // the two announced lengths are never added before they are known to fit.
    const std::size_t available = buffer.size() - newline - 1;
    if (available < length || available - length < block_length)
        return std::nullopt;
    request.path = buffer.substr(newline + 1, length);
    std::string_view block(buffer.data() + newline + 1 + length, block_length);
    while (!block.empty()) {
        const auto tab = block.find('\t');
        const auto end = block.find('\n');
        // Each line needs its tab before its newline; a tab found only in a later line means this
        // one has none.
        if (tab == std::string_view::npos || end == std::string_view::npos || tab > end)
            throw std::runtime_error("malformed request header");
        request.left_out.push_back({std::string(block.substr(0, tab)), std::string(block.substr(tab + 1, end - tab - 1))});
        block.remove_prefix(end + 1);
    }
    // Done last, because `header` and `block` are views into the buffer; what the request keeps
    // has been copied by then.
    buffer.erase(0, newline + 1 + length + block_length);
    return request;
}

// Splits an object into decoded keys and raw values, in the order written, repeated keys included.
// The values are views into `json`, which must outlive them. Nested containers stay one slice, to
// be split by another call.
std::vector<std::pair<std::string, std::string_view>> object_members(std::string_view json)
{
    std::vector<std::pair<std::string, std::string_view>> members;
    std::size_t at = 0;
    skip_space(json, at);
    if (at >= json.size() || json[at] != '{')
        malformed();
    ++at;
    skip_space(json, at);
    if (at < json.size() && json[at] == '}')
        return members;
    while (true) {
        skip_space(json, at);
        const std::size_t key_start = at;
        skip_string(json, at);
        std::string key = string_value(json.substr(key_start, at - key_start));
        skip_space(json, at);
        if (at >= json.size() || json[at] != ':')
            malformed();
        ++at;
        skip_space(json, at);
        const std::size_t value_start = at;
        skip_value(json, at);
        members.emplace_back(std::move(key), json.substr(value_start, at - value_start));
        skip_space(json, at);
        if (at < json.size() && json[at] == ',') {
            ++at;
            // Back at the top a key must follow, so a comma before the closing brace throws in
            // skip_string.
            continue;
        }
        if (at < json.size() && json[at] == '}')
            return members;
        malformed();
    }
}

// The array counterpart of object_members: raw slices into `json`, which must outlive them.
std::vector<std::string_view> array_elements(std::string_view json)
{
    std::vector<std::string_view> elements;
    std::size_t at = 0;
    skip_space(json, at);
    if (at >= json.size() || json[at] != '[')
        malformed();
    ++at;
    skip_space(json, at);
    if (at < json.size() && json[at] == ']')
        return elements;
    while (true) {
        skip_space(json, at);
        const std::size_t start = at;
        skip_value(json, at);
        elements.push_back(json.substr(start, at - start));
        skip_space(json, at);
        if (at < json.size() && json[at] == ',') {
            ++at;
            continue;
        }
        if (at < json.size() && json[at] == ']')
            return elements;
        malformed();
    }
}

// Decodes a slice that is exactly one string, both quotes included.
std::string string_value(std::string_view json)
{
    if (json.size() < 2 || json.front() != '"' || json.back() != '"')
        malformed();
    std::string out;
    out.reserve(json.size());
    for (std::size_t at = 1; at + 1 < json.size(); ++at) {
        const char c = json[at];
        if (c != '\\') {
            out += c;
            continue;
        }
        // An escape must leave room for the closing quote; a slice whose final quote is itself
        // escaped is refused here.
        if (++at + 1 >= json.size())
            malformed();
        switch (json[at]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            std::uint32_t code = hex4(json, at + 1);
            at += 4;
            // Characters beyond U+FFFF come as two escapes, a high and a low surrogate. `at`
            // stands on the last digit of the first one, so the second occupies the next six
            // characters.
            if (code >= 0xD800 && code < 0xDC00 && at + 6 < json.size() && json[at + 1] == '\\' &&
                json[at + 2] == 'u') {
                const std::uint32_t low = hex4(json, at + 3);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    at += 6;
                }
            }
            append_utf8(out, code);
            break;
        }
        default: malformed();
        }
    }
    return out;
}

// Expects a flat object whose values are all strings; any other value throws in string_value.
TagMap tag_map_from_json(std::string_view json)
{
    TagMap tags;
    for (const auto& [key, value] : object_members(json))
        tags.set(key, string_value(value));
    return tags;
}

void append_content_digest_json(std::string& out, const ContentDigest& digest)
{
    // An empty hash marks a failed digest. Only its error is written then, so the file's identity
    // and times do not survive the trip.
    if (digest.sha256.empty()) {
        out += "{\"error\":";
        append_json_string(out, digest.error);
        out += '}';
        return;
    }
    out += "{\"sha256\":\"" + digest.sha256 + "\",\"device\":" + std::to_string(digest.device) +
           ",\"inode\":" + std::to_string(digest.inode) + ",\"size\":" + std::to_string(digest.size) +
           ",\"mtime_ns\":" + std::to_string(digest.mtime_ns) + ",\"ctime_ns\":" + std::to_string(digest.ctime_ns) +
           '}';
}

namespace {

// Whole numbers exactly, all 64 bits: inode numbers and nanoseconds do not
// fit a double.
template <class Number>
Number whole_number(std::string_view text)
{
    // The whole slice must be the number: "12.5" or "1e3" stops from_chars early and throws. A
    // minus sign is accepted only for signed types, which the two times use.
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        malformed();
    return value;
}

}  // namespace

ContentDigest content_digest_from_json(std::string_view json)
{
    ContentDigest digest;
    for (const auto& [key, value] : object_members(json)) {
        if (key == "sha256")
            digest.sha256 = string_value(value);
        else if (key == "error")
            digest.error = string_value(value);
        else if (key == "device")
            digest.device = whole_number<std::uint64_t>(value);
        else if (key == "inode")
            digest.inode = whole_number<std::uint64_t>(value);
        else if (key == "size")
            digest.size = whole_number<std::uint64_t>(value);
        else if (key == "mtime_ns")
            digest.mtime_ns = whole_number<std::int64_t>(value);
        else if (key == "ctime_ns")
            digest.ctime_ns = whole_number<std::int64_t>(value);
    }
    // Keeps the rule that a digest without a hash has an error text, even when the answer gave
    // neither.
    if (digest.sha256.empty() && digest.error.empty())
        digest.error = "no hash";
    return digest;
}

namespace {
constexpr std::string_view BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Turns each three bytes into four digits of six bits: "Man" is 0x4D616E, giving 19, 22, 5, 46, or
// "TWFu". Padding makes the length a multiple of four.
std::string base64_encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 2 < bytes.size(); at += 3) {
        // Through uint8_t first: where char is signed, a byte from 0x80 up would otherwise spread
        // its sign over the higher bits.
        const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[at])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[at + 1])) << 8) | std::uint8_t(bytes[at + 2]);
        out += BASE64[v >> 18];
        out += BASE64[(v >> 12) & 63];
        out += BASE64[(v >> 6) & 63];
        out += BASE64[v & 63];
    }
    // One or two bytes are left, with the missing ones taken as zero bits: "M" becomes "TQ==" and
    // "Ma" becomes "TWE=".
    if (at < bytes.size()) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[at])) << 16;
        if (at + 1 < bytes.size())
            v |= std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
        out += BASE64[v >> 18];
        out += BASE64[(v >> 12) & 63];
        out += at + 1 < bytes.size() ? BASE64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Gathers six bits per digit and writes three bytes after every fourth. The first '=' ends the
// reading, and a character outside the alphabet, line breaks included, throws.
std::string base64_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const auto digit = BASE64.find(c);
        if (digit == std::string_view::npos)
            throw std::runtime_error("malformed base64 text");
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // Two digits hold 12 bits, of which the low four are filler; three hold 18, with two of
    // filler. For "TQ==" the bits are 19 * 64 + 16 = 1232, and shifting by 4 gives 77, "M".
    if (count == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return out;
}

}  // namespace tavrel::scan_protocol
