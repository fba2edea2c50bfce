#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

class ContentTap;

// One format-specific fact about an image. Byte strings keep their raw bytes
// in `text`.
struct ImageInfoValue {
    enum class Kind { text, integer, truth, real, bytes };
    Kind kind = Kind::text;
    std::string text;
    std::int64_t integer = 0;
    bool truth = false;
    double real = 0.0;
};

struct ImageInfoEntry {
    std::string name;
    ImageInfoValue value;
};

// What the header of a raster image tells without decoding a pixel. For
// files holding several images (icons, animations, multi-page TIFF) it
// describes the first one.
//
// Colour modes, short conventional names of the stored pixel layout:
//   "1"     one bit per pixel, black and white
//   "L"     grey levels            "LA"   grey levels with alpha
//   "P"     palette indices        "RGB"  red, green, blue
//   "RGBA"  RGB with alpha         "CMYK" cyan, magenta, yellow, black
// PNG, JPEG, GIF, WebP and TIFF are read from their own headers; the other
// formats from what Qt's plug-in reports before decoding.
//
// Info entries, each only where the format has it, first those read from
// the header in the order the file holds them:
//   "Interlaced" (PNG, truth)      "Progressive" (JPEG, truth)
//   "DPI" (text "X x Y", rounded; JPEG JFIF density, PNG pHYs, BMP header)
//   "Gamma" (PNG gAMA, real)
//   "ICCProfile" (JPEG; byte string: the colour profile's bytes as stored in
//   its first APP2 segment, which begins with the profile header)
//   "ICCProfileName" (PNG; text: the name the iCCP chunk gives the profile)
// then "FrameCount" (animated or multi-image files, integer), then the text
// entries of the file (PNG text chunks and the like) under their keywords.
struct ImageHeader {
    int width = 0;
    int height = 0;
    std::string color_mode;
    std::string format;  // the format Qt detected, in capitals ("PNG", "JPEG", "WEBP"...)
    std::vector<ImageInfoEntry> info;
};

// The decoder refuses images that declare more pixels than this (128 Mi),
// before any pixel memory is taken.
inline constexpr std::uint64_t MAX_DECODE_PIXELS = std::uint64_t{1} << 27;

// Reads the header and metadata of a raster image. Throws std::runtime_error
// with the reader's message when the file is not a readable raster image;
// SVG drawings are refused.
ImageHeader read_image_header(const std::string& path);

// Loads the image module (Qt Gui) now rather than for the first image, with
// the same set-up; makes no GUI application and reads no image.
void load_image_module();

// The integrity check's two steps, each opening the file on its own.
// Verifies that the file is a raster image with a readable header: the
// same reading as read_image_header, with its failures.
void verify_image_structure(const std::string& path);
// Decodes all pixels strictly: JPEG and PNG with libjpeg and libpng, which
// fail on any damage, every strip or tile of every TIFF page with libtiff;
// the other formats with Qt, where any warning Qt logs counts as failure and
// a format-level completeness check catches truncation that Qt would decode
// silently. Returns a warning about damage that cost no pixel (a JPEG's
// stray bytes between markers), empty for a clean file.
std::string decode_image_strictly(const std::string& path, ContentTap* tap = nullptr);

// The image as the preview shows it, scaled up or down to the largest size
// that fits the box (smoothly, keeping its aspect ratio).
struct PreviewImage {
    int width = 0;
    int height = 0;
    // When asked for: the scaled image as PNG, what a scan worker sends the
    // window. Encoding takes longer than reading and scaling most images,
    // so a caller that needs only the size does without.
    std::string png;
};

// Reads the image for the preview: PNG through a quiet libpng, the other
// formats through Qt's plug-ins (an animation gives its first frame), TIFF
// layouts Qt turns down through libtiff. Nothing when no image loads; may
// throw with the reader's message. Nothing reaches the console. The first
// call in a process without a Qt application makes one (offscreen), which
// drawing an SVG's text needs.
std::optional<PreviewImage> read_preview_image(const std::string& path, int box_width, int box_height,
                                               bool encode_png);

struct RgbaRows;

// The same fitting of an image another reader decodes: `decode(prepare)`
// asks `prepare(width, height)` for the rows and writes 8-bit RGBA into them.
std::optional<PreviewImage> fit_decoded_preview(
    const std::function<void(const std::function<RgbaRows(int width, int height)>& prepare)>& decode,
    int box_width, int box_height, bool encode_png);

}  // namespace tavrel
