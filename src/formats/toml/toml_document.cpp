#include "formats/toml/toml_document.h"

#include "core/file_context.h"
#include "core/utf8.h"

#include <toml++/toml.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace tavrel {
namespace {

// Dotted segments a key path may have. Every segment is a nested table, and
// the parser builds and frees those recursively: a header of some 50000
// segments overflows the stack. Value nesting is bounded by the parser itself.
constexpr std::size_t MAX_KEY_SEGMENTS = 1000;

// Refuses a text whose key paths nest deeper than MAX_KEY_SEGMENTS, before
// the parser sees it. A light scan: it follows strings, comments, arrays and
// inline tables just enough to count the dots that separate key segments: in
// a table header, and in the keys of a statement (its inline tables' keys
// included, which can only over-count).
void refuse_deep_keys(std::string_view text)
{
    enum class Frame : unsigned char { array, inline_table };
    std::vector<Frame> frames;
    std::size_t line = 1;
    std::size_t header_dots = 0;     // depth of the table the statements go into
    std::size_t statement_dots = 0;  // key dots of the current statement
    bool in_key = true;              // at a place where a key is being written
    bool in_header = false;
    bool line_start = true;          // nothing but blanks so far on this line
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = true;
            if (frames.empty()) {  // a new statement
                in_key = true;
                in_header = false;
                statement_dots = 0;
            }
            continue;
        }
        if (c == ' ' || c == '\t')
            continue;
        const bool at_start = line_start;
        line_start = false;
        if (c == '#') {
            while (i + 1 < n && text[i + 1] != '\n')
                ++i;
        } else if (c == '"' || c == '\'') {
            const bool multi = i + 2 < n && text[i + 1] == c && text[i + 2] == c;
            i += multi ? 3 : 1;
            for (; i < n; ++i) {
                if (c == '"' && text[i] == '\\') {
                    if (i + 1 < n && text[i + 1] == '\n')
                        ++line;
                    ++i;
                } else if (text[i] == '\n') {
                    ++line;
                    if (!multi)
                        break;  // the parser reports the unclosed string
                } else if (text[i] == c &&
                           (!multi || (i + 2 < n && text[i + 1] == c && text[i + 2] == c))) {
                    // A closing triple may carry one or two more quotes.
                    if (multi) {
                        i += 2;
                        while (i + 1 < n && text[i + 1] == c)
                            ++i;
                    }
                    break;
                }
            }
        } else if (c == '[' && at_start && frames.empty()) {
            in_header = true;
            in_key = true;
            header_dots = 0;
            if (i + 1 < n && text[i + 1] == '[')
                ++i;
        } else if (c == ']' && in_header) {
            in_header = false;
            in_key = false;
        } else if (c == '[') {
            frames.push_back(Frame::array);
            in_key = false;
        } else if (c == '{') {
            frames.push_back(Frame::inline_table);
            in_key = true;
        } else if (c == ']' || c == '}') {
            if (!frames.empty())
                frames.pop_back();
            in_key = false;
        } else if (c == ',') {
            in_key = !frames.empty() && frames.back() == Frame::inline_table;
        } else if (c == '=') {
            in_key = false;
        } else if (c == '.' && in_key) {
            std::size_t& dots = in_header ? header_dots : statement_dots;
            ++dots;
            if (header_dots + statement_dots >= MAX_KEY_SEGMENTS)
                throw std::runtime_error("Key path nested deeper than " +
                                         std::to_string(MAX_KEY_SEGMENTS) + " tables (line " +
                                         std::to_string(line) + ")");
        }
    }
}

}  // namespace

std::vector<std::string> toml_top_level_keys(std::string_view text)
{
    refuse_deep_keys(text);
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        const toml::source_position at = error.source().begin;
        std::string message(error.description());
        if (at)
            message += " (line " + std::to_string(at.line) + ", column " +
                       std::to_string(at.column) + ")";
        throw std::runtime_error(message);
    }
    // The table iterates in sorted order; the text order comes back from
    // where each key was written. A key defined only implicitly (by a
    // dotted key or a table header) carries the position of that use.
    struct Placed {
        toml::source_index line;
        toml::source_index column;
        std::string name;
    };
    std::vector<Placed> keys;
    keys.reserve(document.size());
    for (const auto& [key, node] : document) {
        toml::source_position at = key.source().begin;
        if (!at)
            at = node.source().begin;
        keys.push_back({at.line, at.column, std::string(key.str())});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Placed& a, const Placed& b) {
        return std::tie(a.line, a.column) < std::tie(b.line, b.column);
    });
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (Placed& key : keys)
        names.push_back(std::move(key.name));
    return names;
}

const TomlKeys& shared_toml_keys(FileContext& file)
{
    return file.shared<TomlKeys>([&] {
        static_assert(MAX_TOML_BYTES == 64u << 20, "the message names the limit");
        return TomlKeys{toml_top_level_keys(read_text_file(file.path(), Utf8Mode::strict, MAX_TOML_BYTES,
                                                           "TOML files over 64 MiB are not parsed"))};
    });
}

}  // namespace tavrel
