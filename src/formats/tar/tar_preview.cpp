#include "formats/tar/tar_preview.h"

#include "readers/tar_archive.h"

namespace tavrel {

// Every member's name, from the walk the metadata block and the integrity
// check share.
bool plan_tar(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    std::string text = "TAR Archive Contents:\n\n";
    bool first = true;
    for (const std::string& name : tar_contents(file).names) {
        if (!first)
            text += '\n';
        first = false;
        text += name;
    }
    plan.text = std::move(text);
    plan.page = PreviewPage::text;
    return true;
}

}  // namespace tavrel
