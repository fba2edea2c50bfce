#pragma once

#include "readers/strict_image_decoder.h"

#include <cstdint>
#include <functional>
#include <string>

// What the camera raw module, libtavrel-raw.so, offers the raw family:
// LibRaw (and the libjpeg that decodes the embedded previews), loaded only
// by a worker that meets a camera raw file. Failures throw
// std::runtime_error with LibRaw's own words; LibRaw prints nothing.

namespace tavrel {

struct RawFile {
    std::string make;   // as the camera names itself ("Canon", "NIKON CORPORATION")
    std::string model;
    std::string lens;   // empty where the file does not name one
    int raw_width = 0;  // the sensor's pixels as stored, margins included
    int raw_height = 0;
    int width = 0;      // the image's visible pixels
    int height = 0;
    std::string cfa;    // "RGGB", "X-Trans", "none (3 colours per pixel)"
    std::string dng_version;  // "1.4.0.0"; empty for other formats
    std::string decoder;      // LibRaw's unpacking function ("lossless_jpeg_load_raw")
    // Exposure as LibRaw reads it from the maker's own tags; 0 when unknown.
    float iso = 0;
    float shutter = 0;  // seconds
    float aperture = 0; // f-number
    // The largest embedded preview: "JPEG" (empty when none or not a JPEG).
    std::string preview_format;
    int preview_width = 0;
    int preview_height = 0;
};

struct RawUnpack {
    std::uint64_t pixels = 0;  // raw pixels unpacked
    // The raw data is stored as plain samples, not compressed: a changed
    // bit reads as another sample value.
    bool uncompressed = false;
    bool preview_checked = false;  // an embedded JPEG preview was decoded too
};

struct RawModule {
    // The file's identification; no pixel is unpacked.
    RawFile (*inspect)(const std::string& path);
    // Unpacks every raw pixel, then decodes the embedded JPEG preview: any
    // LibRaw error, a data error LibRaw reports by its callback, a file cut
    // short or a damaged preview throws.
    RawUnpack (*unpack)(const std::string& path);
    // The largest embedded preview, a JPEG, turned the way the camera was
    // held, as 8-bit RGBA rows written through `prepare`; throws when there
    // is none it can decode.
    void (*decode_preview_rgba)(const std::string& path, const std::function<RgbaRows(int width, int height)>& prepare);
};

inline constexpr const char* RAW_MODULE_FILE = "libtavrel-raw.so";
inline constexpr const char* RAW_MODULE_ENTRY = "tavrel_raw_module";

}  // namespace tavrel

extern "C" const tavrel::RawModule* tavrel_raw_module();
