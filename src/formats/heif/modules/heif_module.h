#pragma once

#include "readers/strict_image_decoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the HEIF module, libtavrel-heif.so, offers the HEIF family: libheif
// and the HEVC and AV1 decoders under it, loaded only by a worker that meets
// a HEIC or AVIF file. Failures throw std::runtime_error with libheif's own
// words; libheif and its decoders print nothing.

namespace tavrel {

struct HeifImage {
    std::uint32_t id = 0;
    int width = 0;
    int height = 0;
    int luma_bits = 0;    // -1 when the file does not say
    int chroma_bits = 0;
    bool alpha = false;
    bool primary = false;
};

struct HeifFile {
    std::string brand;  // the ftyp box's major brand: "heic", "avif", "mif1", ...
    std::vector<HeifImage> images;  // the top-level images in file order
    // Of the primary image: its chroma as its decoder gives it ("4:2:0",
    // "4:4:4", "monochrome", ...), its colour profile ("nclx", "ICC"; empty
    // when none) and, for nclx, the code points of ISO/IEC 23091-2.
    std::string chroma;
    std::string profile;
    std::size_t icc_size = 0;
    int primaries = -1;
    int transfer = -1;
    int matrix = -1;
    bool full_range = false;
    // The primary image's EXIF block from its TIFF header on; empty if none.
    std::string exif;
};

struct HeifModule {
    // The container, the top-level images and the primary one decoded once
    // (its chroma is only known after decoding).
    HeifFile (*inspect)(const std::string& path);
    // Decodes every top-level image, alpha planes included, with strict
    // decoding: the first error throws "Image {n} of {count}: {message}".
    // `progress(done, total)` after each image.
    void (*decode_all)(const std::string& path, const std::function<void(int done, int total)>& progress);
    // The primary image as 8-bit RGBA rows written through `prepare`.
    void (*decode_primary_rgba)(const std::string& path,
                                const std::function<RgbaRows(int width, int height)>& prepare);
};

inline constexpr const char* HEIF_MODULE_FILE = "libtavrel-heif.so";
inline constexpr const char* HEIF_MODULE_ENTRY = "tavrel_heif_module";

}  // namespace tavrel

extern "C" const tavrel::HeifModule* tavrel_heif_module();
