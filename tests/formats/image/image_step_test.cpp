#include "preview/preview_plan.h"
#include "readers/image_reader.h"

#include "support/console_capture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fx = image_fixtures;
using tavrel::PreviewPage;
using tavrel::PreviewPlan;

namespace {

std::string write(const TempDir& dir, const std::string& name, const QByteArray& bytes)
{
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

TEST(PreviewImageStep, LibrariesStaySilent)
{
    TempDir dir;
    for (const fx::NoisyImage& c : fx::noisy_images()) {
        const std::string path = write(dir, c.name, c.bytes);
        PreviewPlan plan;
        const std::string preview_console = console_output_of([&] { plan = tavrel::plan_preview(path, {true, true}); });
        EXPECT_EQ(preview_console, "") << c.name;
        EXPECT_EQ(plan.page == PreviewPage::image, c.previewed) << c.name;
    }
}

TEST(PreviewImageStep, LayoutsQtCannotShowAreShownThroughLibtiff)
{
    struct Case {
        int bits;
        int format;
        int samples;
    };
    const Case cases[] = {{16, SAMPLEFORMAT_UINT, 3}, {32, SAMPLEFORMAT_UINT, 3}, {32, SAMPLEFORMAT_IEEEFP, 3},
                          {32, SAMPLEFORMAT_UINT, 1}, {32, SAMPLEFORMAT_UINT, 4}, {8, SAMPLEFORMAT_UINT, -4}};
    TempDir dir;
    for (const Case& c : cases) {
        fx::TiffLayout layout;
        layout.width = 40;
        layout.height = 20;
        layout.bits = c.bits;
        layout.sample_format = c.format;
        // A negative count: that many samples of CMYK ink.
        layout.samples = c.samples < 0 ? -c.samples : c.samples;
        layout.cmyk = c.samples < 0;
        const std::string name = std::to_string(c.bits) + "-" + std::to_string(c.format) + "-" +
                                 std::to_string(c.samples) + ".tiff";
        const PreviewPlan plan = tavrel::plan_preview(write(dir, name, fx::tiff_written(layout)), {true, true});
        ASSERT_EQ(plan.page, PreviewPage::image) << name;
        EXPECT_EQ(plan.width, 750) << name;
        EXPECT_EQ(plan.height, 375) << name;
    }
}

TEST(PreviewImageStep, PngShownThroughLibpngMatchesQtsPixels)
{
    TempDir dir;
    const QImage kinds[] = {fx::picture(30, 20), fx::picture(30, 20, QImage::Format_ARGB32),
                            fx::picture(30, 20, QImage::Format_Grayscale8),
                            fx::picture(30, 20, QImage::Format_Indexed8)};
    int n = 0;
    for (const QImage& source : kinds) {
        const std::string path = write(dir, "kind" + std::to_string(n++) + ".png", fx::encoded(source, "png"));
        // A box of the image's own size keeps every pixel as it was decoded.
        const std::optional<tavrel::PreviewImage> preview =
            tavrel::read_preview_image(path, source.width(), source.height(), true);
        ASSERT_TRUE(preview) << path;
        const QImage shown = QImage::fromData(QByteArray::fromStdString(preview->png), "PNG");
        ASSERT_FALSE(shown.isNull()) << path;
        const QImage by_qt(QString::fromStdString(path));
        ASSERT_EQ(shown.size(), by_qt.size()) << path;
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), by_qt.convertToFormat(QImage::Format_ARGB32))
            << path;
    }
}

// A BMP cut short: Qt's plug-in decodes the rows that are there and leaves
// the others unwritten. They show as black, however the memory the process
// used before was filled, and the preview is the same every time.
TEST(PreviewImageStep, ACutShortBmpShowsBlackWhereItsRowsAreMissing)
{
    TempDir dir;
    const QImage white = [] {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }();
    const QByteArray whole = fx::encoded(white, "bmp");
    // BMP rows run bottom-up: keeping the first half of the pixel data keeps
    // the lower half of the picture.
    const std::string path = write(dir, "cut.bmp", whole.left(whole.size() - whole.size() / 2));
    std::string first;
    for (const unsigned char fill : {0x00, 0x5a, 0xff}) {
        for (int i = 0; i < 64; ++i) {  // used, filled and freed memory the image may land in
            std::vector<unsigned char> junk(64 * 64 * 4 + i, fill);
            EXPECT_EQ(junk.back(), fill);
        }
        const std::optional<tavrel::PreviewImage> preview = tavrel::read_preview_image(path, 64, 64, true);
        ASSERT_TRUE(preview);
        const QImage shown = QImage::fromData(QByteArray::fromStdString(preview->png), "PNG");
        ASSERT_EQ(shown.size(), QSize(64, 64));
        EXPECT_EQ(shown.pixel(10, 2) & 0xffffff, 0u) << "a missing row";
        EXPECT_EQ(shown.pixel(10, 60) & 0xffffff, 0xffffffu) << "a row that is there";
        if (first.empty())
            first = preview->png;
        EXPECT_EQ(preview->png, first);
    }
}
