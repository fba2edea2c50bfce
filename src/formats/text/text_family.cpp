#include "formats/text/text_family.h"

#include "formats/text/text_block.h"
#include "formats/text/text_check.h"
#include "formats/text/text_preview.h"

namespace tavrel {

const BlockHandler TEXT_BLOCK{"text", text_block, "ParserError:Text", 110};
const CheckHandler TEXT_CHECK{"text", check_text, "ENCODING ERROR ⚠️", 110};
// Plain text needs no optional reader, so no flag stops this step: a TOML
// file shows as text without the TOML parser.
const PreviewHandler TEXT_STEP{"text", PreviewStep::text, plan_text, false};

namespace {

constexpr std::string_view TEXT[] = {"txt", "md",  "log", "py",  "js",  "html", "css", "sh",
                                     "bat", "yaml", "yml", "xml", "ini", "cfg"};
constexpr std::string_view RST[] = {"rst"};
constexpr std::string_view SOURCE[] = {"sql", "rs", "go", "rb", "c", "cpp", "h", "java", "cs", "php"};
// The empty key is a name without a suffix ("README").
constexpr std::string_view PLAIN[] = {"", "gitignore", "dockerfile", "makefile", "r", "lua", "env"};

const PreviewHandler* const PREVIEW[] = {&TEXT_STEP};

const FormatRow ROWS[] = {
    {.name = "text", .keys = TEXT, .block = &TEXT_BLOCK, .check = &TEXT_CHECK, .preview = PREVIEW,
     .icon = Icon::code},
    {.name = "restructured text", .keys = RST, .block = &TEXT_BLOCK, .check = &TEXT_CHECK, .preview = PREVIEW,
     .icon = Icon::gear},
    {.name = "source code", .keys = SOURCE, .preview = PREVIEW, .icon = Icon::code},
    {.name = "plain file", .keys = PLAIN, .preview = PREVIEW, .icon = Icon::gear},
};

const BlockHandler* const BLOCKS[] = {&TEXT_BLOCK};
const CheckHandler* const CHECKS[] = {&TEXT_CHECK};

}  // namespace

const FormatFamily TEXT_FAMILY{"text", ROWS, BLOCKS, CHECKS, PREVIEW};

}  // namespace tavrel
