#include "readers/strict_image_decoder.h"

#include "core/content_file.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <png.h>
#include <stdexcept>
#include <turbojpeg.h>
#include <vector>

namespace tavrel {

namespace {

[[noreturn]] void throw_too_large(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels)
{
    throw std::runtime_error("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels exceeds the decoding limit of " + std::to_string(max_pixels) +
                             " pixels.");
}

struct TurboHandle {
    tjhandle handle = tjInitDecompress();
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
    TurboHandle() = default;
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
};

// libpng reports through these; the jump buffer lives in the caller's frame
// and the message in a plain array, since nothing with a destructor may sit
// between setjmp and longjmp.
struct PngContext {
    ContentFile* file = nullptr;
    std::jmp_buf jump;
    char message[256] = {};
};

extern "C" void png_fail(png_structp png, png_const_charp text)
{
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", text ? text : "PNG error");
    std::longjmp(context->jump, 1);
}

// Warnings (a dubious colour profile, say) are not damage; they stay quiet.
extern "C" void png_quiet_warning(png_structp, png_const_charp) {}

extern "C" void png_read_from_file(png_structp png, png_bytep data, png_size_t length)
{
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    bool ok = true;
    std::size_t got = 0;
    try {
        got = context->file->read_full(reinterpret_cast<char*>(data), length);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        png_error(png, "Read error");
    if (got != length)
        png_error(png, "File ends before the image data is complete (truncated PNG)");
}

struct PngDims {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::size_t row_bytes = 0;
    int passes = 1;
};

struct PngStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Everything libpng may jump out of happens in these two functions, with
// only trivially destructible locals.
bool png_read_header(PngContext& context, PngStructs& structs, PngDims& dims)
{
    if (setjmp(context.jump))
        return false;
    png_read_info(structs.png, structs.info);
    dims.width = png_get_image_width(structs.png, structs.info);
    dims.height = png_get_image_height(structs.png, structs.info);
    dims.passes = png_set_interlace_handling(structs.png);
    png_read_update_info(structs.png, structs.info);
    dims.row_bytes = png_get_rowbytes(structs.png, structs.info);
    return true;
}

bool png_read_rows(PngContext& context, PngStructs& structs, const PngDims& dims, png_bytep row)
{
    if (setjmp(context.jump))
        return false;
    for (int pass = 0; pass < dims.passes; ++pass)
        for (png_uint_32 y = 0; y < dims.height; ++y)
            png_read_row(structs.png, row, nullptr);
    // The chunks after the pixel data are read too, so their CRCs count.
    png_read_end(structs.png, structs.info);
    return true;
}

}  // namespace

void decode_jpeg_strictly(std::string_view jpeg, std::uint64_t max_pixels)
{
    TurboHandle decoder;
    if (!decoder.handle)
        throw std::runtime_error(tjGetErrorStr2(nullptr));
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    const auto size = static_cast<unsigned long>(jpeg.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.handle, bytes, size, &width, &height, &subsampling, &colorspace) != 0)
        throw std::runtime_error(tjGetErrorStr2(decoder.handle));
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    if (w * h > max_pixels)
        throw_too_large(w, h, max_pixels);
    // Grey output keeps the buffer at one byte per pixel while every
    // coefficient of every component is still entropy-decoded; CMYK data
    // cannot be converted to grey, so it keeps its four channels.
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int pixel_format = cmyk ? TJPF_CMYK : TJPF_GRAY;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h) * (cmyk ? 4 : 1));
    if (tjDecompress2(decoder.handle, bytes, size, pixels.data(), width, 0, height, pixel_format,
                      TJFLAG_STOPONWARNING) != 0)
        throw std::runtime_error(tjGetErrorStr2(decoder.handle));
}

void decode_png_strictly(const std::string& path, std::uint64_t max_pixels)
{
    ContentFile file(path);
    PngContext context;
    context.file = &file;
    PngStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, png_fail, png_quiet_warning);
    if (!structs.png)
        throw std::runtime_error("libpng could not be initialised");
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info)
        throw std::runtime_error("libpng could not be initialised");
    png_set_read_fn(structs.png, &context, png_read_from_file);
    // A damaged ancillary chunk is damage too, not something to skip.
    png_set_crc_action(structs.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);

    PngDims dims;
    if (!png_read_header(context, structs, dims))
        throw std::runtime_error(context.message);
    if (static_cast<std::uint64_t>(dims.width) * dims.height > max_pixels)
        throw_too_large(dims.width, dims.height, max_pixels);
    std::vector<png_byte> row(dims.row_bytes);
    if (!png_read_rows(context, structs, dims, row.data()))
        throw std::runtime_error(context.message);
}

}  // namespace tavrel
