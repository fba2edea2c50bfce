#include "preview/preview_plan.h"

#include "formats/raw/raw_fixtures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

using tavrel::PreviewPage;

namespace {

tavrel::PreviewPlan planned(const std::string& path)
{
    return tavrel::plan_preview(path, tavrel::Availability{}, tavrel::PreviewStep::missing,
                                tavrel::PreviewImageData::png);
}

}  // namespace

TEST(RawPreview, TheEmbeddedJpegFittedToTheBox)
{
    TempDir dir;
    raw_fixtures::DngLayout layout;
    layout.preview_width = 80;
    layout.preview_height = 40;
    const std::string path = raw_fixtures::write_dng(dir.path("a.dng"), layout);
    const tavrel::PreviewPlan plan = planned(path);
    ASSERT_EQ(plan.page, PreviewPage::image);
    EXPECT_EQ(plan.width, 750);
    EXPECT_EQ(plan.height, 375);
    QImage shown;
    ASSERT_TRUE(shown.loadFromData(reinterpret_cast<const uchar*>(plan.image_png.data()),
                                   static_cast<int>(plan.image_png.size()), "PNG"));
    ASSERT_EQ(shown.size(), QSize(750, 375));
    // The preview is the picture the camera stored, not the mosaic: its
    // red and green ramps at the corners are the picture's, within JPEG's
    // loss (its blue is too fine a pattern to survive the scaling).
    const QImage picture = image_fixtures::picture(80, 40);
    const std::pair<QPoint, QPoint> corners[] = {
        {{4, 4}, {40, 40}}, {{75, 4}, {705, 40}}, {{4, 35}, {40, 335}}, {{75, 35}, {705, 335}}};
    for (const auto& [at, scaled] : corners) {
        const QColor want = picture.pixelColor(at);
        const QColor got = shown.pixelColor(scaled);
        EXPECT_NEAR(got.red(), want.red(), 40) << at.x() << "," << at.y();
        EXPECT_NEAR(got.green(), want.green(), 40) << at.x() << "," << at.y();
    }
}

TEST(RawPreview, NoPreviewOrNoRawFileGoesToTheHexDump)
{
    TempDir dir;
    raw_fixtures::DngLayout bare;
    bare.preview = false;
    EXPECT_EQ(planned(raw_fixtures::write_dng(dir.path("bare.dng"), bare)).page, PreviewPage::hex);
    EXPECT_EQ(planned(dir.write("broken.nef", "not an image\n")).page, PreviewPage::hex);
}
