/*
 * Checks which page the preview plan picks for archives and what text it shows. A readable member
 * list becomes a text page, even when the contents are encrypted; a hidden list or a damaged
 * archive leads to the hex page.
 */
#include "preview/preview_plan.h"

#include "formats/archive/archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using tavrel::PreviewPage;
using tavrel::PreviewPlan;

namespace {

// Fixes the other two arguments, so that the plans differ by file alone.
PreviewPlan plan(const std::string& path)
{
    return tavrel::plan_preview(path, tavrel::Availability{}, tavrel::PreviewStep::missing);
}

}  // namespace

TEST(ArchivePreview, ListsEveryMemberWithItsSize)
{
    TempDir dir;
    const auto path = dir.path("a.7z");
    // Covers the size formats: 2048 bytes show as 2.00 KB, so a KB is 1024 bytes, and empty
    // members show as 0 B. The folder is given as `docs` and listed with a slash.
    fixture::write_7z(path, {{"docs", "", true}, {"docs/a.txt", std::string(2048, 'a')}, {"b", ""}});
    const PreviewPlan p = plan(path);
    EXPECT_EQ(p.page, PreviewPage::text);
    // libarchive writes the folders after the files.
    EXPECT_EQ(p.text, "7Z Archive Contents:\n\ndocs/a.txt  (2.00 KB)\nb  (0 B)\ndocs/  (0 B)");

    const auto locked = dir.path("locked.7z");
    fixture::seven_zip_tool(locked, dir.path("locked"), {{"a.txt", "alpha"}}, "-pSecret");
    EXPECT_EQ(plan(locked).text, "7Z Archive Contents:\n\na.txt  (5 B, encrypted)");
}

// Nothing to list: the routing goes on to the hex dump.
TEST(ArchivePreview, HiddenListsAndDamageFallThroughToTheHexDump)
{
    TempDir dir;
    const auto hidden = dir.path("hidden.7z");
    fixture::seven_zip_tool(hidden, dir.path("hidden"), {{"a.txt", "alpha"}}, "-pSecret -mhe=on");
    const auto rar = dir.path("broken.rar");
    fixture::put_bytes(rar, std::string("Rar!\x1a\x07\x00", 7) + fixture::noise(100));
    for (const auto& path : {hidden, rar})
        EXPECT_EQ(plan(path).page, PreviewPage::hex) << path;
}
