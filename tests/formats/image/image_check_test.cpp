/*
 * Writes small image files into a temporary directory, runs the integrity engine over each and
 * compares the verdict stored under "Scan:Status", along with the message, warning and analysis
 * entries that go with it. sound_files() feeds both the healthy test and the truncation test,
 * while verdict_cases() pairs allowed layouts with damaged ones and is read again by the
 * shared-reading test. Other tests damage one page of a TIFF, watch the console for library
 * output, and check that a FileContext used by two calls changes nothing in their results.
 */
#include "engine/engine.h"
#include "integrity/integrity.h"

#include "support/console_capture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace fx = image_fixtures;

namespace {

std::string write(const TempDir& dir, const std::string& name, const QByteArray& bytes)
{
    // The size is passed along because image data contains zero bytes, and a view built from the
    // pointer alone would end at the first one.
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string status(const tavrel::TagMap& report)
{
    const std::string* found = report.find("Scan:Status");
    return found ? *found : "<none>";
}

std::vector<std::pair<std::string, QByteArray>> sound_files()
{
    // The last entry has an upper-case extension and must still reach the image check, since the
    // first test expects the image analysis text for it too.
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
        // Stops the test before the next line dereferences find(), which gives null for a missing
        // key.
        ASSERT_TRUE(report.contains("Analysis:Structure Matrix")) << name;
        EXPECT_EQ(*report.find("Analysis:Structure Matrix"), "Image headers and pixel payload decompressed OK.");
    }
}

TEST(ImageCheck, DamagedImagesAreCorruptWithAMessage)
{
    TempDir dir;
    std::vector<std::string> damaged;
    // Keeps the first three quarters of each file. Multiplying before dividing keeps the rounding
    // small: 1001 bytes give 3003 / 4 = 750.
    for (const auto& [name, bytes] : sound_files())
        damaged.push_back(write(dir, "cut-" + name, bytes.left(bytes.size() * 3 / 4)));
    QByteArray png = fx::encoded(fx::picture(32, 32), "png");
    const qsizetype idat = fx::png_chunk_at(png, "IDAT");
    // Flipping one bit leaves the file and chunk lengths as they were, so the damage shows only
    // when the chunk's checksum or its compressed data is examined.
    png[idat + 9] = static_cast<char>(png[idat + 9] ^ 0x40);
    damaged.push_back(write(dir, "flipped.png", png));
    // A header claiming 100000 by 100000 pixels stands for ten thousand million of them, about 40
    // GB at four bytes each, with no pixel data behind it.
    damaged.push_back(write(dir, "huge.png", fx::png_header_only(100000, 100000)));
    damaged.push_back(dir.write("text.png", "not an image at all"));

    // Capture starts after all the files are written, so whatever it collects comes from checking
    // them and not from encoding them.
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
    // The status test above would also pass for a report with no status, so the analysis entry
    // must exist and must differ from the text the image check writes.
    const std::string* analysis = report.find("Analysis:Structure Matrix");
    ASSERT_NE(analysis, nullptr);
    EXPECT_NE(*analysis, "Image headers and pixel payload decompressed OK.");
}

namespace {

// One file and the report expected for it. A null warning means that the "Scan:Warning" key must
// be absent, not just empty.
struct VerdictCase {
    const char* name;
    QByteArray bytes;
    const char* status;
    const char* warning;  // "Scan:Warning", nullptr for none
};

// 32 rows at 16 per strip make two strips, so damage to the first leaves the second intact and the
// verdict has to come from one bad strip.
fx::TiffLayout jpeg_tiff()
{
    fx::TiffLayout layout;
    layout.width = 64;
    layout.height = 32;
    layout.rows_per_strip = 16;
    layout.jpeg = true;
    return layout;
}

// Bytes of the first strip overwritten: LZW codes that lead nowhere, or a
// JPEG stream whose entropy-coded data ends early.
QByteArray tiff_with_damaged_strip(const fx::TiffLayout& layout, int from, int to)
{
    QByteArray tiff = fx::tiff_written(layout);
    const std::uint32_t strip = fx::tiff_first_strip_offset(tiff);
    // The range is half-open and counted from the strip's start, and the caller must keep it
    // inside the strip. For LZW, 2 to 12 spares the opening nine-bit clear code; the ones after it
    // read as code 511, which the freshly cleared table does not hold yet.
    for (int i = from; i < to; ++i)
        tiff[strip + i] = '\xFF';
    return tiff;
}

std::vector<VerdictCase> verdict_cases()
{
    fx::TiffLayout rgb16;
    rgb16.bits = 16;
    fx::TiffLayout rgb32;
    rgb32.bits = 32;
    // Copied from rgb32 to keep its 32 bits per sample, so the two files differ only in how a
    // sample is interpreted.
    fx::TiffLayout float32 = rgb32;
    float32.sample_format = SAMPLEFORMAT_IEEEFP;
    fx::TiffLayout lzw;
    lzw.lzw = true;
    fx::TiffLayout unknown_tag;
    unknown_tag.private_tag = true;
    const QByteArray jpeg = fx::encoded(fx::picture(64, 48), "jpeg");
    const QByteArray palette_bmp = fx::encoded(fx::picture(20, 10, QImage::Format_Indexed8), "bmp");
    const QByteArray ico = fx::encoded(fx::picture(32, 32, QImage::Format_ARGB32), "ico");
    // Neighbouring cases mark where tolerance ends. A BMP height of -4 means top-down rows and is
    // fine, a width of -8 is not; a stated size of 0 counts as not given, 5000 is a contradiction.
    // In bad-index.bmp only column 5 asks for palette entry 9. Three stray JPEG bytes before a
    // marker leave the file healthy with a warning, but once that file is also cut, the verdict is
    // corrupt and no warning may remain.
    return {
        {"rgb16.tiff", fx::tiff_written(rgb16), "HEALTHY ✅", nullptr},
        {"rgb32.tiff", fx::tiff_written(rgb32), "HEALTHY ✅", nullptr},
        {"float32.tiff", fx::tiff_written(float32), "HEALTHY ✅", nullptr},
        {"unknown-tag.tiff", fx::tiff_written(unknown_tag), "HEALTHY ✅", nullptr},
        {"lzw.tiff", fx::tiff_written(lzw), "HEALTHY ✅", nullptr},
        {"damaged-strip.tiff", tiff_with_damaged_strip(lzw, 2, 12), "CORRUPT ❌", nullptr},
        {"jpeg.tiff", fx::tiff_written(jpeg_tiff()), "HEALTHY ✅", nullptr},
        {"damaged-jpeg-strip.tiff", tiff_with_damaged_strip(jpeg_tiff(), 300, 340), "CORRUPT ❌", nullptr},
        {"bottom-up.bmp", palette_bmp, "HEALTHY ✅", nullptr},
        {"top-down.bmp", fx::bmp_top_down(palette_bmp), "HEALTHY ✅", nullptr},
        {"cut-top-down.bmp", fx::bmp_top_down(palette_bmp).chopped(30), "CORRUPT ❌", nullptr},
        {"fields.bmp", fx::bmp_with({}), "HEALTHY ✅", nullptr},
        {"top-down-fields.bmp", fx::bmp_with({.height = -4}), "HEALTHY ✅", nullptr},
        {"trailing-byte.bmp", fx::bmp_with({.extra_bytes = 1}), "HEALTHY ✅", nullptr},
        {"size-not-given.bmp", fx::bmp_with({.stated_size = 0}), "HEALTHY ✅", nullptr},
        {"bad-planes.bmp", fx::bmp_with({.planes = 2}), "CORRUPT ❌", nullptr},
        {"bad-width.bmp", fx::bmp_with({.width = -8}), "CORRUPT ❌", nullptr},
        {"bad-index.bmp", fx::bmp_with({.index = [](int x, int) { return x == 5 ? 9 : 1; }}), "CORRUPT ❌", nullptr},
        {"wrong-size.bmp", fx::bmp_with({.stated_size = 5000}), "CORRUPT ❌", nullptr},
        {"plain.gif", fx::gif(20, 10), "HEALTHY ✅", nullptr},
        {"unknown-extension.gif", fx::gif_with_unknown_extension(fx::gif(20, 10)), "HEALTHY ✅", nullptr},
        {"plain.ico", ico, "HEALTHY ✅", nullptr},
        {"unstated-depth.ico", fx::ico_with_unstated_depth(ico), "HEALTHY ✅", nullptr},
        {"plain.jpg", jpeg, "HEALTHY ✅", nullptr},
        {"stray-bytes.jpg", fx::jpeg_with_bytes_before_marker(jpeg, 3), "HEALTHY ✅",
         "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
        {"cut.jpg", jpeg.left(jpeg.size() * 2 / 3), "CORRUPT ❌", nullptr},
        {"stray-bytes-after-scan.jpg", fx::jpeg_with_bytes_before_end(jpeg, 40), "CORRUPT ❌", nullptr},
        {"stray-bytes-and-cut.jpg", fx::jpeg_with_bytes_before_marker(jpeg, 3).left(jpeg.size() * 2 / 3),
         "CORRUPT ❌", nullptr},
    };
}

}  // namespace

TEST(ImageCheck, VerdictsOnLayoutsTheFormatsAllowAndOnTheirDamagedTwins)
{
    TempDir dir;
    for (const VerdictCase& c : verdict_cases()) {
        const auto report = tavrel::run_integrity_engine(write(dir, c.name, c.bytes), {true, true});
        EXPECT_EQ(status(report), c.status) << c.name;
        const std::string* warning = report.find("Scan:Warning");
        if (c.warning) {
            // A failed ASSERT leaves the whole test, skipping the cases that follow; the EXPECT
            // lines let the loop go on.
            ASSERT_NE(warning, nullptr) << c.name;
            EXPECT_EQ(*warning, c.warning) << c.name;
        } else {
            // The streamed *warning is evaluated only if the expectation fails, which is exactly
            // when the pointer is not null.
            EXPECT_EQ(warning, nullptr) << c.name << ": " << *warning;
        }
        // Wrapping in std::string compares the characters; two plain pointers would be compared by
        // address.
        if (std::string(c.status) == "CORRUPT ❌") {
            ASSERT_TRUE(report.contains("Scan:ErrorMessage")) << c.name;
            EXPECT_NE(*report.find("Scan:ErrorMessage"), "") << c.name;
        }
    }
}

TEST(ImageCheck, EveryTiffPageIsDecoded)
{
    TempDir dir;
    const std::string sound = dir.root() + "/pages.tiff";
    {
        TIFF* tif = TIFFOpen(sound.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        for (int page = 0; page < 2; ++page) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
            // Compression makes the later damage detectable: in uncompressed grey samples any byte
            // value is a valid pixel.
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            unsigned char row[16];
            for (int y = 0; y < 16; ++y) {
                // The largest value is 15 * 15 + 1 = 226, so nothing wraps in a byte, and adding
                // the page number makes the two pages differ.
                for (int x = 0; x < 16; ++x)
                    row[x] = static_cast<unsigned char>(x * y + page);
                TIFFWriteScanline(tif, row, static_cast<std::uint32_t>(y), 0);
            }
            // Ends the current page and starts an empty one, which is why every tag is set again
            // in each round.
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
    }
    // Where the second page's only strip starts, as libtiff reads it.
    std::uint64_t second_strip = 0;
    {
        TIFF* tif = TIFFOpen(sound.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // Directories count from 0, so 1 selects the second page.
        ASSERT_TRUE(TIFFSetDirectory(tif, 1));
        second_strip = TIFFGetStrileOffset(tif, 0);
        TIFFClose(tif);
    }
    // An offset of 0 would send the overwrite below into the file header, and the test would then
    // prove nothing about the second page.
    ASSERT_GT(second_strip, 0u);
    QFile file(QString::fromStdString(sound));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray damaged = file.readAll();
    // Byte 0 stays as 0x80, the start of LZW clear code 256. With 0xFF behind it the first nine
    // bits read 257, end of information, so the strip stops before yielding its 16 rows.
    for (int i = 1; i < 9; ++i)
        damaged[qsizetype(second_strip) + i] = '\xFF';

    // The undamaged file must pass first, so the corrupt verdict below can only come from the
    // second page.
    EXPECT_EQ(status(tavrel::run_integrity_engine(sound, {true, true})), "HEALTHY ✅");
    const auto report = tavrel::run_integrity_engine(write(dir, "second-page-damaged.tiff", damaged), {true, true});
    EXPECT_EQ(status(report), "CORRUPT ❌");
}

TEST(ImageCheck, LibrariesStaySilent)
{
    TempDir dir;
    for (const fx::NoisyImage& c : fx::noisy_images()) {
        const std::string path = write(dir, c.name, c.bytes);
        // Declared outside the lambda so that the report outlives the capture and its status can
        // be checked as well.
        tavrel::TagMap report;
        const std::string console = console_output_of([&] { report = tavrel::run_integrity_engine(path, {true, true}); });
        EXPECT_EQ(console, "") << c.name;
        EXPECT_EQ(status(report), c.status) << c.name;
    }
}

TEST(ImageCheck, SharedReadingGivesTheSameReportsAsReadingAlone)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const VerdictCase& c : verdict_cases())
        paths.push_back(write(dir, c.name, c.bytes));
    // The prefix keeps these files from overwriting a verdict case of the same name, as all of
    // them share one directory.
    for (const fx::NoisyImage& c : fx::noisy_images())
        paths.push_back(write(dir, std::string("noisy-") + c.name, c.bytes));
    paths.push_back(dir.write("text.png", "not an image at all"));
    paths.push_back(dir.write("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    // Flattens a TagMap in iteration order, so the comparisons below cover the order of entries as
    // well as their keys and values.
    auto entries = [](const tavrel::TagMap& tags) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& entry : tags)
            out.push_back(entry);
        return out;
    };
    for (const std::string& path : paths) {
        // One context serves both calls, so the integrity engine runs on whatever state
        // describe_file left in it. The path overloads afterwards give the results to match.
        tavrel::FileContext shared(path);
        const auto metadata = tavrel::describe_file(shared, {true, true});
        const auto report = tavrel::run_integrity_engine(shared, {true, true});
        auto alone_metadata = entries(tavrel::describe_file(path, {true, true}));
        auto alone_report = entries(tavrel::run_integrity_engine(path, {true, true}));
        EXPECT_EQ(entries(metadata), alone_metadata) << path;
        EXPECT_EQ(entries(report), alone_report) << path;
    }
}
