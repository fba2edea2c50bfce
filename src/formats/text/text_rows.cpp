/*
 * Splits the text keys into four rows by the handlers and icon they need. All four use the text
 * preview step, but only the first two name the text block and check.
 */
#include "formats/text/text_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view TEXT[] = {"txt", "md",  "log", "py",  "js",  "html", "css", "sh",
                                     "bat", "yaml", "yml", "xml", "ini", "cfg"};
// Separate from TEXT because a row holds one icon; the handlers are the same.
constexpr std::string_view RST[] = {"rst"};
// These keys get a preview, with no block or check named.
constexpr std::string_view SOURCE[] = {"sql", "rs", "go", "rb", "c", "cpp", "h", "java", "cs", "php"};
// The empty key is a name without a suffix ("README").
constexpr std::string_view PLAIN[] = {"", "gitignore", "dockerfile", "makefile", "r", "lua", "env"};

constexpr std::string_view PREVIEW[] = {"text"};

constexpr FormatRow ROWS[] = {
    {.name = "text", .keys = TEXT, .block = "text", .check = "text", .preview = PREVIEW,
     .icon = Icon::code},
    {.name = "restructured text", .keys = RST, .block = "text", .check = "text", .preview = PREVIEW,
     .icon = Icon::gear},
    {.name = "source code", .keys = SOURCE, .preview = PREVIEW, .icon = Icon::code},
    {.name = "plain file", .keys = PLAIN, .preview = PREVIEW, .icon = Icon::gear},
};

}  // namespace

const FormatRows TEXT_ROWS{"text", ROWS};

}  // namespace tavrel
