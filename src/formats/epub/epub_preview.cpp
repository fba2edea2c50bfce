#include "formats/epub/epub_preview.h"

#include "formats/epub/epub_package.h"

#include <set>

namespace tavrel {

bool plan_epub(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    const EpubPackage& package = epub_package(file);
    // A cover page or a title page with only an image is no chapter: the
    // first spine item with words in it is shown.
    // A spine may name one chapter many times; it is read once.
    std::set<std::string> tried;
    for (const std::string& idref : package.spine) {
        const EpubItem* item = package.item(idref);
        if (!item || item->media_type != "application/xhtml+xml" || item->path.empty() ||
            !tried.insert(item->path).second)
            continue;
        std::string text;
        parse_xhtml(file, item->path, &text, PREVIEW_TEXT_CHARS);
        if (text.empty())
            continue;
        plan.text = std::move(text);
        plan.page = PreviewPage::text;
        return true;
    }
    return false;
}

}  // namespace tavrel
