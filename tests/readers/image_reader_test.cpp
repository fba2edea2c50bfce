/*
 * Checks the image readers against small pictures built in memory, some sound and some cut,
 * patched or oversized. Bytes go through write() into a test's own temporary directory, and the
 * returned path is handed to the header reader, the structure check, the strict decoder or the
 * preview reader; the BMP overflow test alone passes bytes straight to the completeness check.
 * decode_failure() turns the strict decoder's exception into text, so an empty string means
 * success. mode_cases() supplies the sound samples for three tests, and qt_decodes() shows where
 * Qt by itself is more lenient. No state passes from one test to another.
 */
#include "readers/image_completeness.h"
#include "readers/image_reader.h"

#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <QColorSpace>
#include <QImageReader>
#include <gtest/gtest.h>
#include <map>

namespace fx = image_fixtures;

namespace {

// The view gets an explicit length because image data is full of zero bytes, and a plain C string
// would end at the first one.
std::string write(const TempDir& dir, const std::string& name, const QByteArray& bytes)
{
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// What Qt alone makes of a file: a full image, or not.
bool qt_decodes(const std::string& path)
{
    // Declared before the reader, so it is destroyed after it and is in place for the whole
    // decode.
    fx::StderrCapture quiet;
    QImageReader reader(QString::fromStdString(path));
    // Only a null image counts as failure. A picture that Qt filled in part still counts as
    // decoded, and the truncation test depends on that.
    return !reader.read().isNull();
}

// Returns the exception's message, or an empty string when the decode succeeded; the picture
// itself is dropped. An exception with an empty message would therefore pass for success.
std::string decode_failure(const std::string& path)
{
    try {
        tavrel::decode_image_strictly(path);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

// Reads the four bytes at the given offset as a big-endian number: 00 00 01 02 gives 258. Each
// byte goes through unsigned char first, because a signed char of 0x80 or more would spread its
// sign bit over the higher bytes. The caller must make sure that four bytes are there.
std::uint32_t chunk_length(const QByteArray& png, qsizetype at)
{
    return ((std::uint32_t(static_cast<unsigned char>(png[at])) << 24) |
                                (std::uint32_t(static_cast<unsigned char>(png[at + 1])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(png[at + 2])) << 8) |
                                std::uint32_t(static_cast<unsigned char>(png[at + 3])));
}

// One sound sample with the colour mode and format its header must report. The name serves both as
// file name and as label in failure messages.
struct ModeCase {
    const char* name;
    QByteArray bytes;
    const char* mode;
    const char* format;
};

// Each picture is 20 wide and 10 high, sizes the header test has written into its expectations;
// they differ so that swapped sides would show. Names must stay distinct, since the samples of one
// test share a directory.
std::vector<ModeCase> mode_cases()
{
    return {
        {"rgb.png", fx::encoded(fx::picture(20, 10), "png"), "RGB", "PNG"},
        {"rgba.png", fx::encoded(fx::picture(20, 10, QImage::Format_ARGB32), "png"), "RGBA", "PNG"},
        {"grey.png", fx::encoded(fx::picture(20, 10, QImage::Format_Grayscale8), "png"), "L", "PNG"},
        {"palette.png", fx::encoded(fx::picture(20, 10, QImage::Format_Indexed8), "png"), "P", "PNG"},
        // Qt stores a one-bit image in PNG as a two-colour palette.
        {"mono.png", fx::encoded(fx::picture(20, 10, QImage::Format_Mono), "png"), "P", "PNG"},
        {"grey-1bit.png", fx::png_grey_1bit(20, 10), "1", "PNG"},
        {"rgb.jpg", fx::encoded(fx::picture(20, 10), "jpeg"), "RGB", "JPEG"},
        {"grey.jpg", fx::encoded(fx::picture(20, 10, QImage::Format_Grayscale8), "jpeg"), "L", "JPEG"},
        {"anim.gif", fx::gif(20, 10), "P", "GIF"},
        {"rgb.bmp", fx::encoded(fx::picture(20, 10), "bmp"), "RGB", "BMP"},
        {"rgb.tiff", fx::encoded(fx::picture(20, 10), "tiff"), "RGB", "TIFF"},
        {"rgba.tiff", fx::encoded(fx::picture(20, 10, QImage::Format_ARGB32), "tiff"), "RGBA", "TIFF"},
        {"rgb.webp", fx::encoded(fx::picture(20, 10), "webp"), "RGB", "WEBP"},
        {"rgba.webp", fx::encoded(fx::picture(20, 10, QImage::Format_ARGB32), "webp"), "RGBA", "WEBP"},
        {"icon.ico", fx::encoded(fx::picture(20, 10, QImage::Format_ARGB32), "ico"), "RGBA", "ICO"},
    };
}

}  // namespace

TEST(ImageReader, HeaderGivesSizeColourModeAndFormatOfEveryFormat)
{
    TempDir dir;
    for (const ModeCase& c : mode_cases()) {
        const auto header = tavrel::read_image_header(write(dir, c.name, c.bytes));
        EXPECT_EQ(header.width, 20) << c.name;
        EXPECT_EQ(header.height, 10) << c.name;
        EXPECT_EQ(header.color_mode, c.mode) << c.name;
        EXPECT_EQ(header.format, c.format) << c.name;
    }
}

TEST(ImageReader, ColourModeComesFromTheContentNotTheName)
{
    TempDir dir;
    // Trusting the extension would give JPEG here. The grey picture also makes the mode differ
    // from the RGB of an ordinary colour photo.
    const auto header = tavrel::read_image_header(
        write(dir, "really-a-png.jpg", fx::encoded(fx::picture(8, 8, QImage::Format_Grayscale8), "png")));
    EXPECT_EQ(header.format, "PNG");
    EXPECT_EQ(header.color_mode, "L");
}

TEST(ImageReader, SvgAndNonImagesAreRefusedWithAMessage)
{
    TempDir dir;
    // Qt can draw SVG where its plug-in is installed, so a well-formed drawing is tried as well as
    // plain text.
    const std::string svg = dir.write(
        "drawing.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>");
    const std::string text = dir.write("notes.png", "just some text, no image");
    for (const std::string& path : {svg, text}) {
        try {
            tavrel::read_image_header(path);
            // Reached only when nothing was thrown; it records the failure and lets the loop go on
            // to the other path.
            ADD_FAILURE() << path << " was read as an image";
        } catch (const std::exception& failure) {
            EXPECT_STRNE(failure.what(), "") << path;
        }
        EXPECT_THROW(tavrel::verify_image_structure(path), std::exception) << path;
        EXPECT_NE(decode_failure(path), "") << path;
    }
}

// Four bytes that Qt's WBMP plug-in takes for an image 118 pixels wide and
// none high (found by fuzzing the header reader).
TEST(ImageReader, HeaderWithoutPixelsIsRefused)
{
    TempDir dir;
    // The length 4 is needed because the literal starts with a zero byte and would otherwise give
    // an empty view. The letter v is 0x76, which is the width of 118, and the zero after it is the
    // height.
    const std::string path = dir.write("empty.wbmp", std::string_view("\0\0v\0", 4));
    try {
        tavrel::read_image_header(path);
        ADD_FAILURE() << "an image without pixels was read";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "The image header declares 118 x 0 pixels: there is no image.");
    }
    EXPECT_THROW(tavrel::verify_image_structure(path), std::runtime_error);
    EXPECT_NE(decode_failure(path), "");
}

// A BMP header whose width, depth and height multiply past 64 bits: the
// completeness check says the rows cannot be there instead of wrapping
// around to a small size that the file seems to hold.
TEST(ImageReader, BmpRowsPastAnyFileSizeAreRefused)
{
    // The file header takes 14 bytes and the info header 40, so 10 bytes are left for pixels.
    // Fields not set below stay zero, among them the compression, which means plain uncompressed
    // rows.
    std::string bmp(64, '\0');
    // Stores a value with its lowest byte first, as BMP does: 54 becomes 36 00 00 00 in hex.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(10, 54);          // pixel data offset
    put32(14, 40);          // BITMAPINFOHEADER
    put32(18, 0x7FFFFFFF);  // width
    put32(22, 0x7FFFFFFF);  // height
    bmp[26] = 1;            // planes
    bmp[28] = static_cast<char>(0xFF);  // 65535 bits per pixel
    bmp[29] = static_cast<char>(0xFF);
    try {
        tavrel::check_image_complete("bmp", bmp);
        ADD_FAILURE() << "rows past any file size were accepted";
    } catch (const std::runtime_error& failure) {
        // A row has 2147483647 x 65535 = 140735340806145 bits. Rounded up to whole 32-bit words
        // that is 4397979400193 words, or 17591917600772 bytes. Times the number of rows this is
        // about 3.8e22, far above the 1.8e19 that 64 bits can hold.
        EXPECT_STREQ(failure.what(), "BMP pixel data is truncated: 2147483647 rows of 17591917600772 bytes declared.");
    }
}

// A text chunk claiming 2 GiB in a file of a hundred bytes: libpng would
// allocate the claim before reading it (found by fuzzing the header reader).
TEST(ImageReader, PngChunkClaimingMoreThanTheFileIsRefusedBeforeLibpngReadsIt)
{
    TempDir dir;
    QByteArray png = fx::encoded(fx::picture(1, 1), "png");
    // A chunk starts with its four length bytes, so going back 4 from the type name puts the new
    // chunk in front of the whole IDAT chunk. 0x7e00000a is 2113929226, still below the PNG limit
    // of 2^31 - 1, so only a comparison with the file size can expose it.
    png.insert(png.indexOf("IDAT") - 4, QByteArray::fromHex("7e00000a") + "tEXtTitle");
    const std::string path = write(dir, "claim.png", png);
    // The plus sign turns each lambda into a plain function pointer. Without it the four would
    // have different types and could not share one list. Every entry point has to refuse the claim
    // with the same message.
    for (const auto& read : {+[](const std::string& p) { tavrel::read_image_header(p); },
                             +[](const std::string& p) { tavrel::verify_image_structure(p); },
                             +[](const std::string& p) { tavrel::decode_image_strictly(p); },
                             +[](const std::string& p) { tavrel::read_preview_image(p, 64, 64, true); }}) {
        try {
            read(path);
            ADD_FAILURE() << "the chunk's claim was not refused";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(),
                         "A PNG chunk before the image data claims 2113929226 bytes, more than the file holds.");
        }
    }
}

TEST(ImageReader, SoundImagesOfEveryFormatDecodeStrictly)
{
    TempDir dir;
    for (const ModeCase& c : mode_cases()) {
        const std::string path = write(dir, c.name, c.bytes);
        EXPECT_NO_THROW(tavrel::verify_image_structure(path)) << c.name;
        EXPECT_EQ(decode_failure(path), "") << c.name;
    }
    // A progressive JPEG holds several scans, so a check that took the end of the first scan for
    // the end of the picture would go wrong here.
    EXPECT_EQ(decode_failure(write(dir, "progressive.jpg", fx::encoded(fx::picture(40, 30), "jpeg", true))), "");
}

TEST(ImageReader, TruncatedFilesOfEveryFormatFailTheDecode)
{
    TempDir dir;
    // The first member ends the file name and labels failures. The last loop picks the JPEG and
    // the GIF by their positions 0 and 2, so new entries belong at the end.
    const std::pair<const char*, QByteArray> sound[] = {
        {"jpg", fx::encoded(fx::picture(64, 48), "jpeg")},
        {"png", fx::encoded(fx::picture(64, 48), "png")},
        {"gif", fx::gif(64, 48)},
        {"webp", fx::encoded(fx::picture(64, 48), "webp")},
        {"tiff", fx::encoded(fx::picture(64, 48), "tiff")},
        {"tif-strip-cut.tiff", fx::tiff_directory_first(32, 16)},
        {"bmp", fx::encoded(fx::picture(64, 48), "bmp")},
        {"ico", fx::encoded(fx::picture(64, 48, QImage::Format_ARGB32), "ico")},
    };
    for (const auto& [ext, bytes] : sound) {
        for (const int kept_percent : {95, 60}) {
            // Multiplied before dividing, to keep the percentage in whole numbers: 1000 bytes give
            // 950 and 600.
            const QByteArray cut = bytes.left(bytes.size() * kept_percent / 100);
            const std::string path = write(dir, "cut-" + std::to_string(kept_percent) + "." + ext, cut);
            EXPECT_NE(decode_failure(path), "") << ext << " kept " << kept_percent << "%";
        }
    }
    // Only the last byte missing: the GIF trailer, the JPEG end marker.
    for (const auto& [ext, bytes] : sound)
        EXPECT_EQ(decode_failure(write(dir, std::string("whole.") + ext, bytes)), "") << ext;
    // The JPEG keeps the FF of its closing FF D9 and loses the D9. The same bytes were decoded
    // whole just before, so a failure here comes from the missing byte.
    for (const auto& [ext, bytes] : {sound[0], sound[2]})
        EXPECT_NE(decode_failure(write(dir, std::string("last.") + ext, bytes.chopped(1))), "") << ext;
}

TEST(ImageReader, TruncationThatQtDecodesSilentlyStillFails)
{
    TempDir dir;
    const QByteArray jpeg = fx::encoded(fx::picture(64, 48), "jpeg");
    const std::string cut_jpeg = write(dir, "cut.jpg", jpeg.left(jpeg.size() * 8 / 10));
    const QByteArray gif = fx::gif(64, 48);
    const std::string cut_gif = write(dir, "cut.gif", gif.left(gif.size() * 8 / 10));
    const QByteArray bmp = fx::encoded(fx::picture(64, 48), "bmp");
    const std::string cut_bmp = write(dir, "cut.bmp", bmp.left(bmp.size() * 8 / 10));
    for (const std::string& path : {cut_jpeg, cut_gif, cut_bmp}) {
        // If Qt itself refused the file, the strict decoder's failure would prove nothing extra,
        // so the test stops here.
        ASSERT_TRUE(qt_decodes(path)) << path << ": Qt is stricter than this test assumes";
        // The structure check accepts these files: noticing missing pixel data is left to the
        // strict decode.
        EXPECT_NO_THROW(tavrel::verify_image_structure(path)) << path;
        EXPECT_NE(decode_failure(path), "") << path;
    }
    // This is libjpeg's own wording for input that ends early. The library treats it as a warning
    // and carries on, so the strict decoder has to turn it into a failure.
    EXPECT_EQ(decode_failure(cut_jpeg), "Premature end of JPEG file");
}

TEST(ImageReader, AnyDamagedPngCrcFailsTheDecode)
{
    TempDir dir;
    QImage image = fx::picture(32, 32);
    // Gives the file a tEXt chunk, which the loop below needs to find.
    image.setText("Comment", "hello");
    const QByteArray png = fx::encoded(image, "png");
    for (const char* chunk : {"tEXt", "IDAT", "IEND"}) {
        const qsizetype at = fx::png_chunk_at(png, chunk);
        // A negative offset would make the reads and the write below go outside the array.
        ASSERT_GE(at, 0) << chunk;
        // The CRC follows 4 length bytes, 4 type bytes and the data. For the text chunk the data
        // is "Comment", a zero byte and "hello", 13 bytes, so the CRC starts 21 bytes in; for the
        // empty IEND it starts 8 bytes in.
        const qsizetype crc_at = at + 8 + static_cast<qsizetype>(chunk_length(png, at));
        QByteArray damaged = png;
        // One bit of the stored checksum changes while the chunk's data stays intact, so nothing
        // but a CRC comparison can notice. Each round starts from a fresh copy, with a single
        // damaged chunk.
        damaged[crc_at] = static_cast<char>(damaged[crc_at] ^ 0x01);
        const std::string path = write(dir, std::string(chunk) + ".png", damaged);
        EXPECT_NE(decode_failure(path), "") << chunk;
        if (std::string_view(chunk) == "tEXt") {
            EXPECT_TRUE(qt_decodes(path)) << "Qt lets a damaged text chunk pass";
        }
    }
}

TEST(ImageReader, HugeDeclaredSizeFailsBeforeAnyPixelMemory)
{
    TempDir dir;
    const std::string path = write(dir, "huge.png", fx::png_header_only(100000, 100000));
    // Reading the header of such a picture succeeds; the pixel limit applies to the decode.
    const auto header = tavrel::read_image_header(path);
    EXPECT_EQ(header.width, 100000);
    EXPECT_EQ(decode_failure(path),
              "Image of 100000 x 100000 pixels exceeds the decoding limit of 134217728 pixels.");
    // The same refusal where Qt decodes: a GIF claiming 65535 x 65535.
    QByteArray gif = fx::gif(2, 2);
    // Bytes 6 to 9 of a GIF hold the width and height of the logical screen, two bytes each.
    gif[6] = gif[7] = gif[8] = gif[9] = '\xFF';
    // The search for the comma that opens the image descriptor starts at 397: 13 bytes of header
    // and screen descriptor, then 128 colours of 3 bytes. A colour byte could have the same value
    // as the comma.
    const qsizetype descriptor = gif.indexOf(',', 13 + 3 * 128);
    // Bytes 5 to 8 of the descriptor are the frame's own width and height, after the comma and two
    // 2-byte offsets. They are raised too, so that frame and screen agree.
    for (int i = 5; i <= 8; ++i)
        gif[descriptor + i] = '\xFF';
    EXPECT_EQ(decode_failure(write(dir, "huge.gif", gif)),
              "Image of 65535 x 65535 pixels exceeds the decoding limit of 134217728 pixels.");
}

TEST(ImageReader, InfoEntriesFromTheHeader)
{
    TempDir dir;
    QImage image = fx::picture(16, 16);
    image.setText("Title", "A small test");
    image.setColorSpace(QColorSpace::SRgb);
    // PNG stores dots per metre as whole numbers, so the reader has to round: 11811 x 0.0254 is
    // 299.9994 and 5906 x 0.0254 is 150.0124.
    image.setDotsPerMeterX(11811);  // 300 dpi
    image.setDotsPerMeterY(5906);   // 150 dpi
    // The gAMA chunk holds the gamma times 100000, so 45455 must come back as 0.45455.
    const QByteArray gamma = fx::png_chunk("gAMA", fx::be32(45455));
    const auto png = tavrel::read_image_header(
        write(dir, "info.png", fx::with_chunk_after_header(fx::encoded(image, "png"), gamma)));
    std::map<std::string, tavrel::ImageInfoValue> by_name;
    for (const auto& entry : png.info)
        by_name[entry.name] = entry.value;
    // Looking up a missing name with [] would insert a default entry, so presence is asserted
    // before the value is examined.
    ASSERT_TRUE(by_name.count("Interlaced"));
    EXPECT_EQ(by_name["Interlaced"].kind, tavrel::ImageInfoValue::Kind::truth);
    EXPECT_FALSE(by_name["Interlaced"].truth);
    EXPECT_EQ(by_name["DPI"].text, "300 x 150");
    ASSERT_EQ(by_name["Gamma"].kind, tavrel::ImageInfoValue::Kind::real);
    EXPECT_DOUBLE_EQ(by_name["Gamma"].real, 0.45455);
    EXPECT_EQ(by_name["Title"].text, "A small test");
    EXPECT_FALSE(by_name["ICCProfileName"].text.empty());

    const auto jpeg = tavrel::read_image_header(write(dir, "info.jpg", fx::encoded(image, "jpeg", true)));
    // Without this, entries left over from the PNG, such as DPI, could satisfy the expectations
    // for the JPEG.
    by_name.clear();
    for (const auto& entry : jpeg.info)
        by_name[entry.name] = entry.value;
    EXPECT_TRUE(by_name["Progressive"].truth);
    EXPECT_EQ(by_name["DPI"].text, "300 x 150");
    ASSERT_EQ(by_name["ICCProfile"].kind, tavrel::ImageInfoValue::Kind::bytes);
    ASSERT_GE(by_name["ICCProfile"].text.size(), 40u);
    // An ICC profile carries the signature "acsp" in bytes 36 to 39. Finding it there shows that
    // the value starts with the profile itself and not with the label JPEG puts in front of it.
    // The size check above keeps these four bytes within the text.
    EXPECT_EQ(by_name["ICCProfile"].text.substr(36, 4), "acsp");
}

TEST(ImageReader, NothingReachesStandardError)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const ModeCase& c : mode_cases()) {
        paths.push_back(write(dir, c.name, c.bytes));
        paths.push_back(write(dir, std::string("cut-") + c.name, c.bytes.left(c.bytes.size() * 7 / 10)));
        // Forty bytes leave little more than the start of a header, while the 70% cut above mostly
        // reaches into the pixel data.
        paths.push_back(write(dir, std::string("head-") + c.name, c.bytes.left(40)));
    }
    paths.push_back(dir.write("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    paths.push_back(write(dir, "huge.png", fx::png_header_only(100000, 100000)));
    // Starts after the files are written, so that only output from the three readers counts.
    fx::StderrCapture capture;
    for (const std::string& path : paths) {
        // Each call has its own try block, so a file refused by one reader still reaches the other
        // two. Whether they accept it does not matter here.
        try { tavrel::read_image_header(path); } catch (const std::exception&) {}
        try { tavrel::verify_image_structure(path); } catch (const std::exception&) {}
        try { tavrel::decode_image_strictly(path); } catch (const std::exception&) {}
    }
    EXPECT_EQ(capture.text(), "");
}

TEST(ImageReader, LayoutsBeyondQtsDecoderHaveTheirHeaderAndDecode)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int width;
        int height;
        const char* mode;
    };
    fx::TiffLayout rgb16;
    rgb16.bits = 16;
    fx::TiffLayout rgb32;
    rgb32.bits = 32;
    fx::TiffLayout grey_float;
    grey_float.bits = 32;
    grey_float.samples = 1;
    // With this flag the 32 bits of a sample are a floating-point number; the rgb32 layout above
    // leaves the sample format at the fixture's default.
    grey_float.sample_format = SAMPLEFORMAT_IEEEFP;
    // The last entry is a BMP with its top row first. The format marks that with a negative
    // height, yet the header must report 10.
    const Case cases[] = {
        {"rgb16.tiff", fx::tiff_written(rgb16), 24, 16, "RGB"},
        {"rgb32.tiff", fx::tiff_written(rgb32), 24, 16, "RGB"},
        {"grey-float.tiff", fx::tiff_written(grey_float), 24, 16, "L"},
        {"top-down.bmp", fx::bmp_top_down(fx::encoded(fx::picture(20, 10, QImage::Format_Indexed8), "bmp")), 20, 10,
         "P"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = write(dir, c.name, c.bytes);
        const tavrel::ImageHeader header = tavrel::read_image_header(path);
        EXPECT_EQ(header.width, c.width) << c.name;
        EXPECT_EQ(header.height, c.height) << c.name;
        EXPECT_EQ(header.color_mode, c.mode) << c.name;
        EXPECT_EQ(decode_failure(path), "") << c.name;
        // The box is exactly the picture's own size, so the preview must come back with unchanged
        // dimensions.
        const std::optional<tavrel::PreviewImage> preview = tavrel::read_preview_image(path, c.width, c.height, false);
        // The optional may be empty, and the lines below dereference it.
        ASSERT_TRUE(preview) << c.name;
        EXPECT_EQ(preview->width, c.width) << c.name;
        EXPECT_EQ(preview->height, c.height) << c.name;
    }
}
