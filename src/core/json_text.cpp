/*
 * Writes strings and tag maps as JSON onto the end of the caller's buffer. Keys and values of an
 * object both go through the string writer, so they get the same escaping and UTF-8 repair. Plain
 * ASCII text skips the decoding.
 */
#include "core/json_text.h"

#include "core/utf8.h"

#include <cstdio>

namespace tavrel {
namespace {

bool is_valid_utf8(std::string_view text)
{
    try {
        decode_utf8(text, Utf8Mode::strict);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Replaces each ill-formed sequence by U+FFFD, keeping the valid rest.
std::string repaired(std::string_view text)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        // Grow the valid run one character at a time: only reached for names
        // that are not UTF-8, which are short.
        std::size_t end = start;
        // Takes the shortest length from 1 to 4 bytes that decodes. With the bytes 61 FF 62, "a"
        // is kept, FF fits no length and is replaced, and "b" is kept.
        for (std::size_t len = 1; len <= 4 && end == start && start + len <= text.size(); ++len)
            if (is_valid_utf8(text.substr(start, len)))
                end = start + len;
        if (end == start) {
            out += "\xEF\xBF\xBD";
            // Steps over one byte only, so that a valid character right after it is still found.
            ++start;
        } else {
            out.append(text.substr(start, end - start));
            start = end;
        }
    }
    return out;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text)
{
    // Owns the repaired bytes that `text` then views, so it must live until the last loop ends.
    std::string fixed;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (!is_valid_utf8(text)) {
                fixed = repaired(text);
                text = fixed;
            }
            break;
        }
    }
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

}  // namespace tavrel

namespace tavrel {

void append_json_object(std::string& out, const TagMap& tags)
{
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : tags) {
        // The comma precedes every member but the first, so an empty map gives {}.
        if (!first)
            out.push_back(',');
        first = false;
        append_json_string(out, key);
        out.push_back(':');
        append_json_string(out, value);
    }
    out.push_back('}');
}

}  // namespace tavrel
