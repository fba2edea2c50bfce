#pragma once

// HEIC and AVIF images written by heif-enc from images Qt wrote (EXIF put
// into Qt's JPEG by Exiv2, which heif-enc carries over).

#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <exiv2/exiv2.hpp>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace heif_fixtures {

inline std::string write_qt(const TempDir& dir, const std::string& name, const QImage& image, const char* format)
{
    const QByteArray bytes = image_fixtures::encoded(image, format);
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// heif-enc `options` over `inputs` (space-separated quoted paths) into `path`.
inline std::string heif_enc(const std::string& path, const std::string& inputs, const std::string& options = {})
{
    const std::string command = "heif-enc -q 60 " + options + " -o '" + path + "' " + inputs + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("heif-enc could not write " + path);
    return path;
}

inline std::string jpeg_with_exif(const TempDir& dir, const std::string& name, const Exiv2::ExifData& exif)
{
    const std::string path = write_qt(dir, name, image_fixtures::picture(40, 30), "jpeg");
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(path);
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

}  // namespace heif_fixtures
