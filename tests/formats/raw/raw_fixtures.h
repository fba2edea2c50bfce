#pragma once

// Small DNG files written by libtiff as a camera lays them out: IFD0 holds
// the DNG tags, the camera's names and a JPEG preview (encoded by Qt), its
// SubIFD the Bayer mosaic as 16-bit samples. EXIF is added by Exiv2.

#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace raw_fixtures {

struct DngLayout {
    std::uint32_t width = 64;   // the mosaic's size
    std::uint32_t height = 48;
    std::uint32_t rows_per_strip = 16;
    bool preview = true;        // a JPEG preview in IFD0
    int preview_width = 32;
    int preview_height = 24;
    const char* make = "Tavrel";
    const char* model = "Test Camera";
    std::uint16_t orientation = 1;  // TIFF's: 1 as stored, 3 half turn, 6 and 8 quarter turns
};

// A smooth gradient through the four sites of an RGGB mosaic, 12 bits deep.
inline std::uint16_t mosaic_sample(std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t site = (y % 2) * 2 + (x % 2);
    return static_cast<std::uint16_t>((x * 37 + y * 53 + site * 500) % 4096);
}

inline std::string write_dng(const std::string& path, const DngLayout& layout = {})
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("libtiff could not create " + path);
    const std::uint8_t dng_version[4] = {1, 4, 0, 0};
    const std::uint8_t backward_version[4] = {1, 1, 0, 0};
    QByteArray jpeg;
    if (layout.preview) {
        jpeg = image_fixtures::encoded(image_fixtures::picture(layout.preview_width, layout.preview_height), "jpeg");
        std::uint64_t sub_ifd[1] = {0};
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(layout.preview_width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(layout.preview_height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(layout.preview_height));
        TIFFSetField(tif, TIFFTAG_SUBIFD, 1, sub_ifd);
    } else {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    }
    TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
    TIFFSetField(tif, TIFFTAG_MAKE, layout.make);
    TIFFSetField(tif, TIFFTAG_MODEL, layout.model);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dng_version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, backward_version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, (std::string(layout.make) + " " + layout.model).c_str());

    auto write_mosaic = [&] {
        const std::uint16_t repeat[2] = {2, 2};
        const std::uint8_t pattern[4] = {0, 1, 1, 2};  // R G / G B
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rows_per_strip);
        TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
        TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
        std::vector<std::uint16_t> row(layout.width);
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            for (std::uint32_t x = 0; x < layout.width; ++x)
                row[x] = mosaic_sample(x, y);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
    };
    bool written = true;
    if (layout.preview) {
        // The camera's JPEG as one strip, written as it is.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_OJPEG);
        written = TIFFWriteRawStrip(tif, 0, jpeg.data(), jpeg.size()) == jpeg.size() && TIFFWriteDirectory(tif);
        if (written)
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    }
    if (written) {
        write_mosaic();
        written = TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    if (!written)
        throw std::runtime_error("libtiff could not write " + path);
    return path;
}

// The DNG's bytes with the mosaic's stated size changed in its SubIFD, the
// samples left as they are (a little-endian file as write_dng makes it).
inline std::string with_mosaic_size(std::string bytes, std::uint32_t width, std::uint32_t height)
{
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at)) |
                                          static_cast<unsigned char>(bytes.at(at + 1)) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto entry_of = [&](std::size_t ifd, std::uint32_t tag) {
        for (std::uint32_t i = 0; i < u16(ifd); ++i)
            if (u16(ifd + 2 + 12 * i) == tag)
                return ifd + 2 + 12 * i;
        throw std::runtime_error("no tag " + std::to_string(tag));
    };
    const std::size_t sub_ifd = u32(entry_of(u32(4), TIFFTAG_SUBIFD) + 8);
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width}, {TIFFTAG_IMAGELENGTH, height}}) {
        const std::size_t entry = entry_of(sub_ifd, tag);
        if (u16(entry + 2) == TIFF_SHORT && value > 0xFFFF)
            throw std::runtime_error("a SHORT cannot hold " + std::to_string(value));
        put32(entry + 8, value);
    }
    return bytes;
}

// The DNG with EXIF written into it by Exiv2.
inline std::string with_exif(const std::string& path, const Exiv2::ExifData& exif)
{
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData merged = image->exifData();
    for (const Exiv2::Exifdatum& datum : exif)
        merged[datum.key()] = datum.value();
    image->setExifData(merged);
    image->writeMetadata();
    return path;
}

}  // namespace raw_fixtures
