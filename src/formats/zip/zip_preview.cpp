/*
 * Lists the archive's central directory as plain text, one member with its size per line, and
 * stores it in the plan as a text page.
 */
#include "formats/zip/zip_preview.h"

#include "core/human_size.h"
#include "readers/zip_archive.h"

namespace tavrel {

// Every member of the central directory, however many there are.
bool plan_zip(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    std::string text = "ZIP Archive Contents:\n\n";
    {
        const ZipArchive& archive = zip_archive(file);
        bool first = true;
        for (const ZipEntry& entry : archive.entries()) {
            // The newline goes before each entry but the first, so the list has no trailing one;
            // an empty archive shows the heading alone.
            if (!first)
                text += '\n';
            first = false;
            // The block and the check decode names with language_flag instead, so a member may
            // read differently there.
            text += decoded_name(entry, NameRule::unicode_path_first);
            text += "  (" + human_size(entry.uncompressed_size) + ')';
        }
    }
    plan.text = std::move(text);
    plan.page = PreviewPage::text;
    return true;
}

}  // namespace tavrel
