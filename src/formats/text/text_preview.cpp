#include "formats/text/text_preview.h"

#include "core/utf8.h"

#include <cstdint>

namespace tavrel {
namespace {

// The text the view shows takes at most 120 KB; a file that needs far more
// bytes than that is mostly undecodable, and its preview stops here rather
// than read gigabytes of binary looking for characters.
constexpr std::uint64_t TEXT_BYTES = 1024 * 1024;

}  // namespace

bool plan_text(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    plan.text = read_text_prefix(file.path(), Utf8Mode::lenient, PREVIEW_TEXT_CHARS, TEXT_BYTES);
    plan.page = PreviewPage::text;
    return true;
}

}  // namespace tavrel
