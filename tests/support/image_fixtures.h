#pragma once

// Image files for the image tests, written by Qt where Qt can write the
// format, by hand where it cannot (GIF), plus byte surgery on them.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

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

// Collects what is written to file descriptor 2 while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture()
    {
        restore();
        std::fclose(file_);
    }
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(file_);
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file_))
            out.append(buffer, got);
        return out;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace image_fixtures
