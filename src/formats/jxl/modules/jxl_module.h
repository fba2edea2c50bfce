#pragma once

#include "readers/strict_image_decoder.h"

#include <cstdint>
#include <functional>
#include <string>

// What the JPEG XL module, libtavrel-jxl.so, offers the JPEG XL family:
// libjxl, loaded only by a worker that meets a JPEG XL file. Failures throw
// std::runtime_error; libjxl prints nothing.

namespace tavrel {

struct JxlFile {
    bool container = false;  // the ISO BMFF container rather than a bare codestream
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits_per_sample = 0;
    std::uint32_t exponent_bits = 0;  // non-zero for floating-point samples
    std::uint32_t color_channels = 0;
    std::uint32_t alpha_bits = 0;
    bool animated = false;
    std::uint32_t loops = 0;  // 0: for ever
    std::uint32_t frames = 0;
    double duration_seconds = 0;  // of all frames, when animated
    bool jpeg_reconstruction = false;  // a jbrd box: the original JPEG can be rebuilt
    // The Exif box's EXIF block from its TIFF header on; empty if none.
    std::string exif;
    std::uint64_t xmp_bytes = 0;  // size of the xml box, 0 if none
};

struct JxlModule {
    // Headers, frame headers and metadata boxes; no pixels are decoded.
    JxlFile (*inspect)(const std::string& path);
    // Decodes every frame to its end; `progress(done)` after each frame.
    // Returns the number of frames decoded.
    std::uint32_t (*decode_all)(const std::string& path, const std::function<void(std::uint32_t done)>& progress);
    // The first frame as 8-bit RGBA rows written through `prepare`.
    void (*decode_first_rgba)(const std::string& path, const std::function<RgbaRows(int width, int height)>& prepare);
};

inline constexpr const char* JXL_MODULE_FILE = "libtavrel-jxl.so";
inline constexpr const char* JXL_MODULE_ENTRY = "tavrel_jxl_module";

}  // namespace tavrel

extern "C" const tavrel::JxlModule* tavrel_jxl_module();
