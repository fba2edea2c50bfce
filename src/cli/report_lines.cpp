#include "cli/report_lines.h"

#include "core/json_text.h"

#include <vector>

namespace tavrel {

namespace {

// Past one JSON string starting at `at` (its opening quote); false when the
// text ends first or holds a raw control character.
bool skip_string(std::string_view text, std::size_t& at)
{
    for (++at; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '\\')
            ++at;
        else if (c == '"') {
            ++at;
            return true;
        } else if (c < 0x20)
            return false;
    }
    return false;
}

// Whether `text` is one object whose brackets and strings all close, in
// order, with nothing after it. Not a full grammar check: it tells a whole
// line from a torn one and from two run together.
bool whole_object(std::string_view text)
{
    if (text.empty() || text.front() != '{')
        return false;
    std::vector<char> open;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            if (!skip_string(text, at))
                return false;
            continue;
        }
        if (c == '{' || c == '[') {
            open.push_back(c == '{' ? '}' : ']');
        } else if (c == '}' || c == ']') {
            if (open.empty() || open.back() != c)
                return false;
            open.pop_back();
            if (open.empty())
                return at + 1 == text.size();
        }
        ++at;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> report_line_file(std::string_view line)
{
    constexpr std::string_view START = "{\"file\":";
    if (!line.starts_with(START) || line.size() <= START.size() || line[START.size()] != '"')
        return std::nullopt;
    std::size_t end = START.size();
    if (!skip_string(line, end) || end >= line.size() || (line[end] != ',' && line[end] != '}'))
        return std::nullopt;
    if (!whole_object(line))
        return std::nullopt;
    return line.substr(START.size(), end - START.size());
}

std::string file_member_text(std::string_view path)
{
    std::string text;
    append_json_string(text, path);
    return text;
}

}  // namespace tavrel
