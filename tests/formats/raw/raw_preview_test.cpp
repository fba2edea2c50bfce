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

// The embedded JPEG, turned as the camera was held, fitted to the box. The
// picture's red ramp runs left to right and its green ramp top to bottom,
// so each corner of the shown image tells where the picture's corner went
// (within JPEG's loss; its blue is too fine a pattern to survive the scaling).
TEST(RawPreview, TheEmbeddedJpegTurnedAndFittedToTheBox)
{
    TempDir dir;
    struct Case {
        std::uint16_t orientation;
        QSize shown;
        // Where a point (u, v) of the picture, as fractions of its sides, is shown.
        QPointF (*place)(double u, double v);
    };
    const Case cases[] = {
        {1, {750, 375}, [](double u, double v) { return QPointF(u, v); }},
        {3, {750, 375}, [](double u, double v) { return QPointF(1 - u, 1 - v); }},
        {6, {260, 520}, [](double u, double v) { return QPointF(1 - v, u); }},
        {8, {260, 520}, [](double u, double v) { return QPointF(v, 1 - u); }},
    };
    const QImage picture = image_fixtures::picture(80, 40);
    for (const Case& c : cases) {
        raw_fixtures::DngLayout layout;
        layout.preview_width = 80;
        layout.preview_height = 40;
        layout.orientation = c.orientation;
        const std::string path = raw_fixtures::write_dng(dir.path("o" + std::to_string(c.orientation) + ".dng"), layout);
        const tavrel::PreviewPlan plan = planned(path);
        ASSERT_EQ(plan.page, PreviewPage::image) << c.orientation;
        EXPECT_EQ(QSize(plan.width, plan.height), c.shown) << c.orientation;
        QImage shown;
        ASSERT_TRUE(shown.loadFromData(reinterpret_cast<const uchar*>(plan.image_png.data()),
                                       static_cast<int>(plan.image_png.size()), "PNG"));
        ASSERT_EQ(shown.size(), c.shown) << c.orientation;
        for (const double u : {0.1, 0.9})
            for (const double v : {0.1, 0.9}) {
                const QColor want = picture.pixelColor(static_cast<int>(u * 80), static_cast<int>(v * 40));
                const QPointF at = c.place(u, v);
                const QColor got = shown.pixelColor(static_cast<int>(at.x() * c.shown.width()),
                                                    static_cast<int>(at.y() * c.shown.height()));
                EXPECT_NEAR(got.red(), want.red(), 40) << c.orientation << " at " << u << "," << v;
                EXPECT_NEAR(got.green(), want.green(), 40) << c.orientation << " at " << u << "," << v;
            }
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
