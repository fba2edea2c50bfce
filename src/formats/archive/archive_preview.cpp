#include "formats/archive/archive_preview.h"

#include "core/human_size.h"
#include "formats/archive/archive_kind.h"

namespace tavrel {

namespace {

// An archive whose member list is encrypted has nothing to list: the
// routing goes on to the hex dump.
bool plan_archive(FileContext& file, PreviewPlan& plan, const ArchiveKind& kind)
{
    const ArchiveMembers& walk = archive_members(file, kind.reader);
    if (walk.list_encrypted)
        return false;
    std::string text = std::string(kind.group) + " Archive Contents:\n\n";
    bool first = true;
    for (const ArchiveMember& member : walk.members) {
        if (!first)
            text += '\n';
        first = false;
        text += member.name;
        text += "  (" + human_size(member.size) + (member.encrypted ? ", encrypted)" : ")");
    }
    plan.text = std::move(text);
    plan.page = PreviewPage::text;
    return true;
}

}  // namespace

bool plan_seven_zip(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    return plan_archive(file, plan, SEVEN_ZIP);
}

bool plan_rar(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    return plan_archive(file, plan, RAR);
}

}  // namespace tavrel
