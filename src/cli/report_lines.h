#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// Report lines read back: a run that resumes its own output, and the merge of
// many runs' parts. A line counts only when it is whole, so one torn by a kill
// mid-write is never mistaken for a finished file.

// Longer lines are no report of ours.
inline constexpr std::size_t MAX_REPORT_LINE = std::size_t(1) << 28;

// The JSON text (quotes included) of the "file" member of `line`, a line
// without its newline, when the line is one whole JSON object whose first
// member is "file"; nothing for any other text.
std::optional<std::string_view> report_line_file(std::string_view line);

// The text a report line's "file" member holds for `path`. Bytes that are not
// UTF-8 are written as U+FFFD there, so lines are matched to paths by this
// text, never by decoding the member back into a path.
std::string file_member_text(std::string_view path);

}  // namespace tavrel
