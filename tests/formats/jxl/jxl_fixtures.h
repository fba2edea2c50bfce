#pragma once

// JPEG XL images written by cjxl from images Qt wrote (EXIF and XMP put
// into Qt's JPEG by Exiv2, which cjxl carries over into its boxes).

#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <exiv2/exiv2.hpp>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jxl_fixtures {

inline std::string write_qt(const TempDir& dir, const std::string& name, const QImage& image, const char* format)
{
    const QByteArray bytes = image_fixtures::encoded(image, format);
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// cjxl with `options` from `input` into `path`.
inline std::string cjxl(const std::string& input, const std::string& path, const std::string& options = {})
{
    const std::string command = "cjxl " + options + " '" + input + "' '" + path + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cjxl could not write " + path);
    return path;
}

inline bool djxl_decodes(const std::string& path, const TempDir& dir)
{
    const std::string command = "djxl '" + path + "' '" + dir.path("out.png") + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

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
