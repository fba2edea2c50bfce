#include "preview/preview_plan.h"

#include "support/tar_fixtures.h"
#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

using tavrel::PreviewPage;
using tavrel::PreviewPlan;
using tavrel::PreviewStep;

namespace {

PreviewPlan plan(const std::string& path)
{
    return tavrel::plan_preview(path, tavrel::Availability{}, PreviewStep::missing);
}

}  // namespace

// Zstandard tars are listed by whichever name they carry; a .zst holding a
// single file falls through to the hex dump as a lone .gz does.
TEST(TarPreview, ZstandardTarsAreListedUnderEitherName)
{
    TempDir dir;
    const std::vector<fixture::TarMember> members = {{"etc/", "", AE_IFDIR}, {"etc/hosts", "127.0.0.1 localhost\n"}};
    for (const char* name : {"backup.tar.zst", "backup.tzst"}) {
        const auto path = dir.path(name);
        fixture::write_tar(path, members, fixture::TarFilter::zstd);
        const PreviewPlan p = plan(path);
        EXPECT_EQ(p.page, PreviewPage::text) << name;
        EXPECT_EQ(p.text, "TAR Archive Contents:\n\netc/\netc/hosts") << name;
    }
    const auto text = dir.path("notes.txt");
    fixture::put_bytes(text, "not an archive\n");
    ASSERT_EQ(std::system(("zstd -q -o '" + text + ".zst' '" + text + "'").c_str()), 0);
    EXPECT_EQ(plan(text + ".zst").page, PreviewPage::hex);
}
