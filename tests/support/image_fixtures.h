#pragma once

// Image files for the image tests, written by Qt where Qt can write the
// format, by hand where it cannot (GIF), plus byte surgery on them.

#include "support/console_capture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace image_fixtures {

// A picture with some detail, so every encoder produces real image data.
inline QImage picture(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 255) / width, (y * 255) / height, (x * y) & 255, 200 + (x % 50)));
    return image.convertToFormat(format);
}

inline QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        throw std::runtime_error("Qt could not write " + std::string(format) + ": " +
                                 writer.errorString().toStdString());
    return data;
}

// Qt reads GIF but does not write it. Codes stay 8 bits wide with a 7-bit
// minimum code size when a clear code comes every 100 pixels, so the LZW
// stream is one byte per pixel.
inline QByteArray gif(int width, int height)
{
    QByteArray out("GIF89a");
    auto u16 = [&](int v) {
        out.append(char(v & 255));
        out.append(char(v >> 8));
    };
    u16(width);
    u16(height);
    out.append(char(0x86));  // global table of 128 colours
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < 128; ++i) {
        out.append(char(i * 2));
        out.append(char(255 - i * 2));
        out.append(char(i));
    }
    out.append(',');
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    out.append('\0');
    out.append(char(7));
    QByteArray codes(1, char(128));
    for (int i = 0, run = 0; i < width * height; ++i, ++run) {
        if (run == 100) {
            codes.append(char(128));
            run = 0;
        }
        codes.append(char((i * 7) % 128));
    }
    codes.append(char(129));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, codes.size() - at);
        out.append(char(n));
        out.append(codes.mid(at, n));
    }
    out.append('\0');
    out.append(';');
    return out;
}

inline std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline QByteArray be32(std::uint32_t v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 255));
    return out;
}

inline QByteArray png_chunk(const QByteArray& type, const QByteArray& body)
{
    return be32(static_cast<std::uint32_t>(body.size())) + type + body + be32(crc32(type + body));
}

// Offset of the first chunk of `type` in a PNG file, -1 when there is none.
inline qsizetype png_chunk_at(const QByteArray& png, const QByteArray& type)
{
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const auto length = static_cast<qsizetype>(
            (std::uint32_t(static_cast<unsigned char>(png[at])) << 24) |
            (std::uint32_t(static_cast<unsigned char>(png[at + 1])) << 16) |
            (std::uint32_t(static_cast<unsigned char>(png[at + 2])) << 8) |
            std::uint32_t(static_cast<unsigned char>(png[at + 3])));
        if (png.mid(at + 4, 4) == type)
            return at;
        at += length + 12;
    }
    return -1;
}

// Inserts a chunk right after IHDR.
inline QByteArray with_chunk_after_header(QByteArray png, const QByteArray& chunk)
{
    png.insert(33, chunk);
    return png;
}

// A PNG whose header claims width x height; the data behind it is a stub.
inline QByteArray png_header_only(std::uint32_t width, std::uint32_t height)
{
    const QByteArray ihdr = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + png_chunk("IEND", {});
}

// A grey PNG of one bit per pixel, all black; Qt writes none such.
inline QByteArray png_grey_1bit(std::uint32_t width, std::uint32_t height)
{
    const QByteArray ihdr = be32(width) + be32(height) + QByteArray("\x01\x00\x00\x00\x00", 5);
    // One filter byte and ceil(width / 8) bytes per row, stored uncompressed.
    const std::uint32_t row = 1 + (width + 7) / 8;
    const QByteArray raw(static_cast<qsizetype>(row * height), '\0');
    QByteArray zlib("\x78\x01", 2);
    const auto size = static_cast<std::uint16_t>(raw.size());
    zlib.append('\x01');
    zlib.append(char(size & 255));
    zlib.append(char(size >> 8));
    zlib.append(char(~size & 255));
    zlib.append(char((~size >> 8) & 255));
    zlib.append(raw);
    std::uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    zlib.append(be32((b << 16) | a));
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", zlib) +
           png_chunk("IEND", {});
}

// An uncompressed RGB TIFF with its directory before the strip, so that a
// cut falls in the pixel data (Qt writes the directory last).
inline QByteArray tiff_directory_first(std::uint16_t width, std::uint16_t height)
{
    auto le16 = [](std::uint32_t v) {
        QByteArray out;
        out.append(char(v & 255));
        out.append(char((v >> 8) & 255));
        return out;
    };
    auto le32 = [&](std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    struct Field { std::uint16_t tag, type; std::uint32_t count, value; };
    const std::uint32_t entries = 10, directory = 8, bits_at = directory + 2 + 12 * entries + 4,
                        strip_at = bits_at + 6, strip_bytes = std::uint32_t{width} * height * 3;
    const Field fields[] = {{256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 3, bits_at}, {259, 3, 1, 1},
                            {262, 3, 1, 2}, {273, 4, 1, strip_at}, {277, 3, 1, 3}, {278, 3, 1, height},
                            {279, 4, 1, strip_bytes}, {284, 3, 1, 1}};
    QByteArray out = QByteArray("II*\0", 4) + le32(directory) + le16(entries);
    for (const Field& f : fields) {
        out += le16(f.tag) + le16(f.type) + le32(f.count);
        out += (f.type == 3 && f.count == 1) ? le16(f.value) + le16(0) : le32(f.value);
    }
    out += le32(0) + le16(8) + le16(8) + le16(8);
    for (std::uint32_t i = 0; i < strip_bytes; ++i)
        out.append(char((i * 7) & 255));
    return out;
}

// TIFF layouts Qt does not write, written by libtiff: `samples` samples of
// `bits` bits (SAMPLEFORMAT_UINT or _IEEEFP), `rows_per_strip` rows a strip,
// LZW-compressed or not. With `private_tag` the directory carries tag 65000,
// which no reader knows: libtiff warns about it and reads on.
struct TiffLayout {
    int width = 24;
    int height = 16;
    int samples = 3;
    int bits = 8;
    int sample_format = SAMPLEFORMAT_UINT;
    int rows_per_strip = 4;
    bool lzw = false;
    bool private_tag = false;
    bool cmyk = false;  // four samples of ink instead of RGB and alpha
    bool jpeg = false;  // JPEG-compressed strips (8-bit samples)
};

inline void tiff_register_private_tag(TIFF* tif)
{
    static const TIFFFieldInfo info[] = {
        {65000, 1, 1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("TavrelTestTag")}};
    TIFFMergeFieldInfo(tif, info, 1);
}

inline QByteArray tiff_written(const TiffLayout& layout)
{
    char name[] = "/tmp/tavrel-tiff-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("no temporary file");
    ::close(fd);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(name, "w");
    if (!tif)
        throw std::runtime_error("libtiff could not write");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.sample_format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 layout.cmyk ? PHOTOMETRIC_SEPARATED : layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (layout.samples == 4 && !layout.cmyk) {
        const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha);
    }
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rows_per_strip);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 layout.jpeg ? COMPRESSION_JPEG : layout.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    if (layout.private_tag) {
        tiff_register_private_tag(tif);
        TIFFSetField(tif, 65000, "private");
    }
    const std::size_t row_bytes = std::size_t(layout.width) * layout.samples * (layout.bits / 8);
    std::vector<unsigned char> row(row_bytes);
    for (int y = 0; y < layout.height; ++y) {
        for (std::size_t i = 0; i < row_bytes; ++i)
            row[i] = static_cast<unsigned char>((i * 13 + y * 7) & 0x3F);  // floats stay small and finite
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
    QByteArray out;
    if (std::FILE* f = std::fopen(name, "rb")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, f))
            out.append(buffer, static_cast<qsizetype>(got));
        std::fclose(f);
    }
    ::unlink(name);
    return out;
}

// The offset of the first strip of a little-endian TIFF written above.
inline std::uint32_t tiff_first_strip_offset(const QByteArray& tiff)
{
    auto u16 = [&](qsizetype at) {
        return std::uint32_t(static_cast<unsigned char>(tiff[at])) |
               (std::uint32_t(static_cast<unsigned char>(tiff[at + 1])) << 8);
    };
    auto u32 = [&](qsizetype at) { return u16(at) | (u16(at + 2) << 16); };
    const std::uint32_t directory = u32(4);
    const std::uint32_t count = u16(directory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const qsizetype entry = directory + 2 + 12 * qsizetype(i);
        if (u16(entry) != 273)
            continue;
        const std::uint32_t values = u32(entry + 4);
        const std::uint32_t type = u16(entry + 2);
        if (values == 1)
            return type == 3 ? u16(entry + 8) : u32(entry + 8);
        return type == 3 ? u16(u32(entry + 8)) : u32(u32(entry + 8));
    }
    throw std::runtime_error("no strip offsets");
}

// A JPEG with `junk` bytes put before the quantisation table: a reader skips
// them on its way to the next marker and loses nothing.
inline QByteArray jpeg_with_bytes_before_marker(QByteArray jpeg, int junk)
{
    const qsizetype dqt = jpeg.indexOf("\xFF\xDB");
    jpeg.insert(dqt, QByteArray(junk, '\x2A'));
    return jpeg;
}

// The same bytes after the scan's data, before the end marker: what a scan
// whose entropy decoder stopped short looks like.
inline QByteArray jpeg_with_bytes_before_end(QByteArray jpeg, int junk)
{
    jpeg.insert(jpeg.lastIndexOf("\xFF\xD9"), QByteArray(junk, '\x2A'));
    return jpeg;
}

// An 8-bit palette BMP stored top-down (negative height, first row first),
// made from Qt's bottom-up one.
inline QByteArray bmp_top_down(const QByteArray& bottom_up)
{
    auto u32 = [&](qsizetype at) {
        return std::uint32_t(static_cast<unsigned char>(bottom_up[at])) |
               (std::uint32_t(static_cast<unsigned char>(bottom_up[at + 1])) << 8) |
               (std::uint32_t(static_cast<unsigned char>(bottom_up[at + 2])) << 16) |
               (std::uint32_t(static_cast<unsigned char>(bottom_up[at + 3])) << 24);
    };
    const std::uint32_t offset = u32(10), width = u32(18), height = u32(22);
    const std::uint32_t bpp = static_cast<unsigned char>(bottom_up[28]);
    const std::uint32_t stride = (width * bpp + 31) / 32 * 4;
    QByteArray out = bottom_up.left(offset);
    const std::int32_t negative = -static_cast<std::int32_t>(height);
    for (int i = 0; i < 4; ++i)
        out[22 + i] = static_cast<char>((static_cast<std::uint32_t>(negative) >> (8 * i)) & 255);
    for (std::uint32_t y = height; y-- > 0;)
        out += bottom_up.mid(offset + qsizetype(y) * stride, stride);
    return out;
}

// An 8-bit palette BMP written field by field, to vary what the bmpsuite
// varies: the plane count, the width's sign, the palette's length, the
// file size the header states. Pixel (x, y) holds `index(x, y)`.
struct BmpFields {
    std::int32_t width = 8;
    std::int32_t height = 4;
    std::uint16_t planes = 1;
    std::uint32_t colours = 4;
    std::int64_t stated_size = -1;  // -1: the true size
    int extra_bytes = 0;            // after the pixel data
    int (*index)(int x, int y) = [](int x, int y) { return (x + y) % 4; };
};

inline QByteArray bmp_with(const BmpFields& f)
{
    auto le = [](std::uint64_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 255));
        return out;
    };
    const int w = f.width < 0 ? -f.width : f.width, h = f.height < 0 ? -f.height : f.height;
    const int stride = (w * 8 + 31) / 32 * 4;
    QByteArray pixels;
    for (int y = 0; y < h; ++y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x)
            row[x] = char(f.index(x, y));
        pixels += row;
    }
    QByteArray palette;
    for (std::uint32_t i = 0; i < f.colours; ++i)
        palette += le(0x00102030u * (i + 1) & 0xFFFFFF, 4);
    const std::uint32_t offset = 54 + std::uint32_t(palette.size());
    const std::uint64_t size = offset + std::uint64_t(pixels.size()) + std::uint64_t(f.extra_bytes);
    QByteArray out = "BM" + le(f.stated_size < 0 ? size : std::uint64_t(f.stated_size), 4) + le(0, 4) + le(offset, 4);
    out += le(40, 4) + le(std::uint32_t(f.width), 4) + le(std::uint32_t(f.height), 4) + le(f.planes, 2) + le(8, 2) +
           le(0, 4) + le(std::uint64_t(pixels.size()), 4) + le(2835, 4) + le(2835, 4) + le(f.colours, 4) + le(0, 4);
    return out + palette + pixels + QByteArray(f.extra_bytes, '\0');
}

// A GIF with an application-neutral extension (label 0x99, which no
// decoder knows) before its image: decoders skip its sub-blocks.
inline QByteArray gif_with_unknown_extension(const QByteArray& gif)
{
    const unsigned flags = static_cast<unsigned char>(gif[10]);
    const qsizetype after_table = 13 + ((flags & 0x80) ? 3 * (1 << ((flags & 7) + 1)) : 0);
    QByteArray out = gif;
    out.insert(after_table, QByteArray("\x21\x99\x04" "abcd" "\x02" "ef" "\x00", 11));
    return out;
}

// An icon whose directory entry leaves planes and bit count at 0 ("not
// given", as many writers do): the image's own header says what it holds.
inline QByteArray ico_with_unstated_depth(QByteArray ico)
{
    for (int i = 10; i < 14; ++i)
        ico[i] = '\0';
    return ico;
}

// An icon of one entry that holds a PNG, as icons of 256 pixels do.
inline QByteArray ico_with_png_entry(const QByteArray& png, int width, int height)
{
    auto le = [](std::uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 255));
        return out;
    };
    return le(0, 2) + le(1, 2) + le(1, 2) + le(std::uint32_t(width & 255), 1) + le(std::uint32_t(height & 255), 1) +
           le(0, 1) + le(0, 1) + le(1, 2) + le(32, 2) + le(std::uint32_t(png.size()), 4) + le(22, 4) + png;
}

// Files on which libpng, libtiff or libjpeg, left to their defaults, write
// to standard error: a PNG whose second chunk type holds bytes no chunk type
// may hold (alone and inside an icon), TIFFs with a tag no reader knows (one with 32-bit samples, which
// Qt's plug-in turns down), JPEGs with stray bytes or cut short.
struct NoisyImage {
    const char* name;
    QByteArray bytes;
    bool previewed;  // whether the preview shows it as an image
    const char* status;  // the integrity verdict
};

inline std::vector<NoisyImage> noisy_images()
{
    QByteArray png = encoded(picture(20, 10), "png");
    png.replace(8 + 25 + 4, 4, "q!@#");
    TiffLayout unknown_tag;
    unknown_tag.private_tag = true;
    TiffLayout rgb32 = unknown_tag;
    rgb32.bits = 32;
    const QByteArray jpeg = encoded(picture(64, 48), "jpeg");
    return {
        {"broken.png", png, false, "CORRUPT ❌"},
        {"unknown-tag.tiff", tiff_written(unknown_tag), true, "HEALTHY ✅"},
        {"rgb32.tiff", tiff_written(rgb32), true, "HEALTHY ✅"},
        {"stray-bytes.jpg", jpeg_with_bytes_before_marker(jpeg, 5), true, "HEALTHY ✅"},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), true, "CORRUPT ❌"},
        {"cut.png", encoded(picture(64, 48), "png").left(300), false, "CORRUPT ❌"},
        {"png-entry.ico", ico_with_png_entry(encoded(picture(32, 32), "png"), 32, 32), true, "HEALTHY ✅"},
        {"broken-png-entry.ico", ico_with_png_entry(png, 20, 10), false, "CORRUPT ❌"},
    };
}

// Collects what is written to file descriptor 2 while it lives.
class StderrCapture : public DescriptorCapture {
public:
    StderrCapture() : DescriptorCapture({2}) {}
};

}  // namespace image_fixtures
