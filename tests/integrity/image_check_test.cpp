/*
 * Puts images through the engine and expects one fixed analysis text when they are sound and a
 * message that is not empty when they are damaged. One list of encoded pictures serves both sides:
 * it is scanned as it is, then cut short to make the damaged set. SVG is checked separately, since
 * it must be handled as text.
 */
#include "integrity/integrity.h"

#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fx = image_fixtures;

namespace {

std::string write(const TempDir& dir, const std::string& name, const QByteArray& bytes)
{
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The fallback text matches no verdict, so a report without a status fails the comparison instead
// of dereferencing null.
std::string status(const tavrel::TagMap& report)
{
    const std::string* found = report.find("Scan:Status");
    return found ? *found : "<none>";
}

// Names matter as much as bytes here, because the extension selects the check. UPPER.JPG makes
// sure that letter case does not.
std::vector<std::pair<std::string, QByteArray>> sound_files()
{
    return {
        {"photo.jpg", fx::encoded(fx::picture(64, 48), "jpeg")},
        {"photo.jpeg", fx::encoded(fx::picture(64, 48), "jpeg", true)},
        {"picture.png", fx::encoded(fx::picture(64, 48, QImage::Format_ARGB32), "png")},
        {"loop.gif", fx::gif(64, 48)},
        {"picture.webp", fx::encoded(fx::picture(64, 48), "webp")},
        {"scan.tiff", fx::encoded(fx::picture(64, 48), "tiff")},
        {"paint.bmp", fx::encoded(fx::picture(64, 48), "bmp")},
        {"app.ico", fx::encoded(fx::picture(48, 48, QImage::Format_ARGB32), "ico")},
        {"UPPER.JPG", fx::encoded(fx::picture(8, 8), "jpeg")},
    };
}

}  // namespace

TEST(ImageCheck, SoundImagesOfEveryFormatAreHealthy)
{
    TempDir dir;
    for (const auto& [name, bytes] : sound_files()) {
        const auto report = tavrel::run_integrity_engine(write(dir, name, bytes), {true, true});
        EXPECT_EQ(status(report), "HEALTHY ✅") << name;
        // Asserted first because the next line dereferences the row.
        ASSERT_TRUE(report.contains("Analysis:Structure Matrix")) << name;
        EXPECT_EQ(*report.find("Analysis:Structure Matrix"), "Image headers and pixel payload decompressed OK.");
    }
}

TEST(ImageCheck, DamagedImagesAreCorruptWithAMessage)
{
    TempDir dir;
    std::vector<std::string> damaged;
    // Keeps the first three quarters, so headers survive and the loss falls at the end. The prefix
    // goes in front of the name to leave the extension alone.
    for (const auto& [name, bytes] : sound_files())
        damaged.push_back(write(dir, "cut-" + name, bytes.left(bytes.size() * 3 / 4)));
    QByteArray png = fx::encoded(fx::picture(32, 32), "png");
    const qsizetype idat = fx::png_chunk_at(png, "IDAT");
    // Flips a single bit and leaves the chunk's stored CRC as it was, so the two no longer agree.
    png[idat + 9] = static_cast<char>(png[idat + 9] ^ 0x40);
    damaged.push_back(write(dir, "flipped.png", png));
    // The header claims 100000 * 100000, ten billion pixels.
    damaged.push_back(write(dir, "huge.png", fx::png_header_only(100000, 100000)));
    damaged.push_back(dir.write("text.png", "not an image at all"));

    // Started after the files are made and read after the loop, so it covers just the scans. Image
    // libraries like to print their own complaints; the damage has to appear in the report and
    // nowhere else.
    fx::StderrCapture console;
    for (const std::string& path : damaged) {
        const auto report = tavrel::run_integrity_engine(path, {true, true});
        EXPECT_EQ(status(report), "CORRUPT ❌") << path;
        ASSERT_TRUE(report.contains("Scan:ErrorMessage")) << path;
        EXPECT_NE(*report.find("Scan:ErrorMessage"), "") << path;
    }
    EXPECT_EQ(console.text(), "");
}

TEST(ImageCheck, SvgIsNotAnImageForTheScanner)
{
    TempDir dir;
    const auto report = tavrel::run_integrity_engine(
        dir.write("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), {true, true});
    // A drawing is text: whatever check takes it, the image check does not.
    EXPECT_NE(status(report), "CORRUPT ❌");
    const std::string* analysis = report.find("Analysis:Structure Matrix");
    ASSERT_NE(analysis, nullptr);
    EXPECT_NE(*analysis, "Image headers and pixel payload decompressed OK.");
}
