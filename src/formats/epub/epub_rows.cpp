/*
 * Routes the extension key epub to the block, check and preview step of that name, with the
 * document icon.
 */
#include "formats/epub/epub_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view KEYS[] = {"epub"};
constexpr std::string_view STEPS[] = {"epub"};

constexpr FormatRow ROWS[] = {
    {.name = "epub book", .keys = KEYS, .block = "epub", .check = "epub", .preview = STEPS, .icon = Icon::document},
};

}  // namespace

const FormatRows EPUB_ROWS{"epub", ROWS};

}  // namespace tavrel
