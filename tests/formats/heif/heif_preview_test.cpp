/*
 * Plans the preview of a HEIC and an AVIF image and checks the planned size against the PNG data
 * delivered with it. A file that is no image falls back to the hex page.
 */
#include "preview/preview_plan.h"

#include "formats/heif/heif_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

using tavrel::PreviewPage;

TEST(HeifPreview, ThePrimaryImageFittedToTheBox)
{
    TempDir dir;
    const std::string png = heif_fixtures::write_qt(dir, "p.png", image_fixtures::picture(80, 40), "png");
    for (const char* name : {"a.heic", "a.avif"}) {
        const std::string path = heif_fixtures::heif_enc(dir.path(name), "'" + png + "'");
        const tavrel::PreviewPlan plan = tavrel::plan_preview(path, tavrel::Availability{}, tavrel::PreviewStep::missing,
                                                              tavrel::PreviewImageData::png);
        ASSERT_EQ(plan.page, PreviewPage::image) << name;
        // The 80 x 40 picture is enlarged by 9.375 to 750 x 375, which keeps its 2:1 shape.
        EXPECT_EQ(plan.width, 750) << name;
        EXPECT_EQ(plan.height, 375) << name;
        QImage shown;
        // Decoding the delivered bytes shows that they really have the size the plan states.
        ASSERT_TRUE(shown.loadFromData(reinterpret_cast<const uchar*>(plan.image_png.data()),
                                       static_cast<int>(plan.image_png.size()), "PNG"));
        EXPECT_EQ(shown.size(), QSize(750, 375)) << name;
    }
    const std::string broken = dir.write("broken.heic", "not an image\n");
    EXPECT_EQ(tavrel::plan_preview(broken, tavrel::Availability{}, tavrel::PreviewStep::missing).page, PreviewPage::hex);
}
