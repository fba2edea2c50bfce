/*
 * Lists which file types belong to the OOXML group and what each one gets. A row ties its keys to
 * a block, a check and preview steps by name, using the names that the handlers in
 * ooxml_family.cpp carry. The legacy "doc" row names none of them and has only an icon.
 */
#include "formats/ooxml/ooxml_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view WORKBOOK[] = {"xlsx", "xlsm"};
constexpr std::string_view TEMPLATE[] = {"xltx"};
constexpr std::string_view MACRO_TEMPLATE[] = {"xltm"};
constexpr std::string_view WORD[] = {"docx", "docm"};
constexpr std::string_view OLD_WORD[] = {"doc"};

constexpr std::string_view WORKBOOK_STEPS[] = {"workbook table"};
constexpr std::string_view DOCUMENT_STEPS[] = {"document"};

// Designated initializers must follow the members' declaration order, and a member left out takes
// its default.
constexpr FormatRow ROWS[] = {
    {.name = "workbook", .keys = WORKBOOK, .block = "workbook", .check = "workbook",
     .preview = WORKBOOK_STEPS, .icon = Icon::table},
    // Templates are described but not previewed; the macro template is not
    // scanned either.
    {.name = "workbook template", .keys = TEMPLATE, .block = "workbook", .check = "workbook",
     .icon = Icon::table},
    {.name = "macro workbook template", .keys = MACRO_TEMPLATE, .block = "workbook", .icon = Icon::table},
    {.name = "word document", .keys = WORD, .block = "docx", .check = "document",
     .preview = DOCUMENT_STEPS, .icon = Icon::document, .available = docx_available},
    {.name = "legacy word document", .keys = OLD_WORD, .icon = Icon::document},
};

}  // namespace

const FormatRows OOXML_ROWS{"ooxml", ROWS};

}  // namespace tavrel
