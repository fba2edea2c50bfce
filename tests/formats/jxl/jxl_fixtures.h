/*
 * Supplies the JPEG XL tests with files on disk and with a second opinion on whether a file
 * decodes. The source pictures go into the caller's TempDir, and their paths are passed to cjxl(),
 * which returns the path it wrote so that calls can be nested. djxl_decodes() then runs the
 * reference decoder on a finished or damaged file. Both tools run through the shell and must be on
 * its search path.
 */
#pragma once

// JPEG XL images written by cjxl from images Qt wrote (EXIF and XMP put
// into Qt's JPEG by Exiv2, which cjxl carries over into its boxes).

#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <exiv2/exiv2.hpp>

#include <QColor>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jxl_fixtures {

// The size is passed on explicitly because encoded images contain zero bytes, at which a view made
// from the pointer alone would end.
inline std::string write_qt(const TempDir& dir, const std::string& name, const QImage& image, const char* format)
{
    const QByteArray bytes = image_fixtures::encoded(image, format);
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// cjxl with `options` from `input` into `path`.
inline std::string cjxl(const std::string& input, const std::string& path, const std::string& options = {})
{
    // The options stay unquoted so that the shell splits "-d 1" into two arguments. The paths are
    // quoted and may contain spaces, but no single quote.
    const std::string command = "cjxl " + options + " '" + input + "' '" + path + "' >/dev/null 2>&1";
    // Throwing here ends the test at the cause instead of at a later step that misses the file.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cjxl could not write " + path);
    return path;
}

// Only the exit status counts. The decoded picture goes to the same out.png in `dir` on every call
// and replaces the one before.
inline bool djxl_decodes(const std::string& path, const TempDir& dir)
{
    const std::string command = "djxl '" + path + "' '" + dir.path("out.png") + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// An animated PNG of `frames` Qt-written frames, each shown for half a
// second and the whole played for ever, for cjxl to turn into an animation.
inline std::string apng(const TempDir& dir, const std::string& name, int frames, int width, int height)
{
    // The CRC-32 that PNG demands, bit by bit. 0u - (crc & 1u) is all ones when the low bit is set
    // and zero otherwise, so the polynomial is applied only in the first case.
    const auto crc32 = [](std::string_view bytes) {
        std::uint32_t crc = 0xffffffffu;
        for (unsigned char byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xffffffffu;
    };
    const auto be32 = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    // The length covers the data alone, the checksum the type and the data. Around the data that
    // makes 4 + 4 + 4 = 12 bytes, the number the reading loop below steps by.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
    };
    std::string out = "\x89PNG\r\n\x1a\n";
    // fcTL and fdAT chunks share one running number without gaps. Three frames give fcTL 0, fcTL
    // 1, fdAT 2, fcTL 3, fdAT 4; the IDAT of the first frame carries none.
    std::uint32_t sequence = 0;
    for (int frame = 0; frame < frames; ++frame) {
        QImage image = image_fixtures::picture(width, height);
        // One flat colour per frame, with hues 0, 100 and 200 for the first three, so that
        // neighbouring frames differ.
        image.fill(QColor::fromHsv(frame * 100 % 360, 200, 200));
        const QByteArray png = image_fixtures::encoded(image, "png");
        const std::string bytes(png.constData(), static_cast<std::size_t>(png.size()));
        std::string idat;
        std::string ihdr;
        // Starts behind the 8-byte signature. The condition keeps the length, type and checksum
        // fields of a chunk within the bytes.
        for (std::size_t at = 8; at + 12 <= bytes.size();) {
            const std::size_t length = (static_cast<unsigned char>(bytes[at]) << 24) |
                                       (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                                       (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                                       static_cast<unsigned char>(bytes[at + 3]);
            const std::string type = bytes.substr(at + 4, 4);
            if (type == "IHDR")
                ihdr = bytes.substr(at + 8, length);
            else if (type == "IDAT")
                idat += bytes.substr(at + 8, length);
            at += 12 + length;
        }
        // The first frame's IHDR holds for the whole file, so all frames must share size and pixel
        // format. acTL has to come before IDAT; its second number is the play count, where 0 means
        // for ever.
        if (frame == 0)
            out += chunk("IHDR", ihdr) + chunk("acTL", be32(static_cast<std::uint32_t>(frames)) + be32(0));
        // After the size come two zero offsets, then a delay of 1/2 second as two 16-bit numbers,
        // then the disposal and blend bytes. The length 6 is given because the literal contains
        // zero bytes.
        const std::string control = be32(sequence++) + be32(static_cast<std::uint32_t>(width)) +
                                    be32(static_cast<std::uint32_t>(height)) + be32(0) + be32(0) +
                                    std::string("\0\1\0\2\0\0", 6);
        out += chunk("fcTL", control);
        out += frame == 0 ? chunk("IDAT", idat) : chunk("fdAT", be32(sequence++) + idat);
    }
    out += chunk("IEND", "");
    return dir.write(name, out);
}

// Writes the JPEG first, then opens the same path with Exiv2 and rewrites it in place. The set
// calls change only the image object; writeMetadata() brings the data into the file. Muting the
// log holds for the whole process, not just this call.
inline std::string jpeg_with_metadata(const TempDir& dir, const std::string& name)
{
    const std::string path = write_qt(dir, name, image_fixtures::picture(40, 30), "jpeg");
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(path);
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Tavrel Optics";
    exif["Exif.Image.Model"] = "TX-1";
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.title"] = "lang=\"x-default\" Harbour";
    image->setExifData(exif);
    image->setXmpData(xmp);
    image->writeMetadata();
    return path;
}

}  // namespace jxl_fixtures
