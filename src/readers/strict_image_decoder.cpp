#include "readers/strict_image_decoder.h"

#include "core/content_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <png.h>
// libjpeg's headers need FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>
#include <stdexcept>
#include <vector>

namespace tavrel {

namespace {

[[noreturn]] void throw_too_large(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels)
{
    throw std::runtime_error("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels exceeds the decoding limit of " + std::to_string(max_pixels) +
                             " pixels.");
}

// libpng reports through these; the jump buffer lives in the caller's frame
// and the message in a plain array, since nothing with a destructor may sit
// between setjmp and longjmp.
struct PngContext {
    ContentFile* file = nullptr;
    // Or, with no file, the bytes of a PNG held in memory (an icon's entry).
    const char* memory = nullptr;
    std::size_t memory_left = 0;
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
    if (!context->file) {
        if (length > context->memory_left)
            png_error(png, "PNG data ends before the image data is complete (truncated PNG)");
        std::memcpy(data, context->memory, length);
        context->memory += length;
        context->memory_left -= length;
        return;
    }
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


// libjpeg, like libpng, reports by callbacks and leaves by longjmp; the same
// rules hold: plain arrays for messages, nothing with a destructor between
// setjmp and longjmp.
struct JpegContext {
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    ContentFile* file = nullptr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    char warning[JMSG_LENGTH_MAX] = {};
    JOCTET buffer[1 << 16];
};

JpegContext& context_of(j_common_ptr info)
{
    // The error manager is the context's first member.
    return *reinterpret_cast<JpegContext*>(info->err);
}

extern "C" void jpeg_fail(j_common_ptr info)
{
    JpegContext& context = context_of(info);
    info->err->format_message(info, context.message);
    std::longjmp(context.jump, 1);
}

// Warnings (level -1) are damage the decoder papered over: a segment cut
// short, a bad Huffman code, the file ending early. One kind loses nothing:
// bytes that stand between two marker segments of the header and are
// skipped to reach the next marker. Those leave the image whole and are
// reported as a warning. The same warning after a scan has begun means the
// entropy decoder finished before its data did (it lost its place, and the
// pixels it gave are wrong), so there it fails like the others.
extern "C" void jpeg_message(j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // trace output
    JpegContext& context = context_of(info);
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (info->err->msg_code == JWRN_EXTRANEOUS_DATA && decompress->input_scan_number == 0) {
        if (!context.warning[0])
            info->err->format_message(info, context.warning);
        return;
    }
    info->err->format_message(info, context.message);
    std::longjmp(context.jump, 1);
}

extern "C" void jpeg_quiet_output(j_common_ptr) {}

extern "C" void jpeg_source_init(j_decompress_ptr) {}
extern "C" void jpeg_source_term(j_decompress_ptr) {}

extern "C" boolean jpeg_source_fill(j_decompress_ptr info)
{
    auto& context = *reinterpret_cast<JpegContext*>(info->err);
    std::size_t got = 0;
    bool ok = true;
    try {
        got = context.file->read(reinterpret_cast<char*>(context.buffer), sizeof context.buffer);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        std::snprintf(context.message, sizeof context.message, "Read error");
        std::longjmp(context.jump, 1);
    }
    if (got == 0) {
        // As libjpeg's own file source does: warn (which fails the decode
        // here) and hand over an end marker.
        WARNMS(info, JWRN_JPEG_EOF);
        context.buffer[0] = 0xFF;
        context.buffer[1] = JPEG_EOI;
        got = 2;
    }
    context.source.next_input_byte = context.buffer;
    context.source.bytes_in_buffer = got;
    return TRUE;
}

extern "C" void jpeg_source_skip(j_decompress_ptr info, long count)
{
    jpeg_source_mgr& source = *info->src;
    while (count > 0) {
        if (static_cast<std::size_t>(count) <= source.bytes_in_buffer) {
            source.next_input_byte += count;
            source.bytes_in_buffer -= static_cast<std::size_t>(count);
            return;
        }
        count -= static_cast<long>(source.bytes_in_buffer);
        source.bytes_in_buffer = 0;
        jpeg_source_fill(info);
    }
}

struct JpegStructs {
    jpeg_decompress_struct info{};
    bool created = false;
    ~JpegStructs()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

struct JpegDims {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::size_t row_bytes = 0;
    bool too_large = false;
};

// More than any image within the pixel limit needs for its coefficients;
// libjpeg fails rather than take more (it has no backing store).
constexpr long JPEG_MEMORY_LIMIT = 1L << 30;

bool jpeg_start(JpegContext& context, JpegStructs& structs, std::uint64_t max_pixels, JpegDims& dims)
{
    if (setjmp(context.jump))
        return false;
    jpeg_create_decompress(&structs.info);
    structs.created = true;
    structs.info.mem->max_memory_to_use = JPEG_MEMORY_LIMIT;
    context.source.init_source = jpeg_source_init;
    context.source.fill_input_buffer = jpeg_source_fill;
    context.source.skip_input_data = jpeg_source_skip;
    context.source.resync_to_restart = jpeg_resync_to_restart;
    context.source.term_source = jpeg_source_term;
    structs.info.src = &context.source;
    jpeg_read_header(&structs.info, TRUE);
    dims.width = structs.info.image_width;
    dims.height = structs.info.image_height;
    if (dims.width * dims.height > max_pixels) {
        dims.too_large = true;
        return true;
    }
    // Grey output keeps the row at one byte per pixel while every
    // coefficient of every component is still entropy-decoded; CMYK data
    // cannot be converted to grey, so it keeps its four channels.
    const J_COLOR_SPACE space = structs.info.jpeg_color_space;
    structs.info.out_color_space = space == JCS_CMYK || space == JCS_YCCK ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_start_decompress(&structs.info);
    dims.row_bytes = std::size_t{structs.info.output_width} * static_cast<std::size_t>(structs.info.output_components);
    return true;
}

bool jpeg_read_all(JpegContext& context, JpegStructs& structs, JSAMPLE* row)
{
    if (setjmp(context.jump))
        return false;
    JSAMPROW rows[1] = {row};
    while (structs.info.output_scanline < structs.info.output_height)
        jpeg_read_scanlines(&structs.info, rows, 1);
    // To the end marker, so damage after the last row counts too.
    jpeg_finish_decompress(&structs.info);
    return true;
}

}  // namespace

std::string decode_jpeg_strictly(const std::string& path, std::uint64_t max_pixels, ContentTap* tap)
{
    ContentFile file(path, tap);
    JpegContext context;
    context.file = &file;
    JpegStructs structs;
    structs.info.err = jpeg_std_error(&context.errors);
    context.errors.error_exit = jpeg_fail;
    context.errors.emit_message = jpeg_message;
    context.errors.output_message = jpeg_quiet_output;
    JpegDims dims;
    if (!jpeg_start(context, structs, max_pixels, dims))
        throw std::runtime_error(context.message);
    if (dims.too_large)
        throw_too_large(dims.width, dims.height, max_pixels);
    std::vector<unsigned char> row(dims.row_bytes);
    if (!jpeg_read_all(context, structs, row.data()))
        throw std::runtime_error(context.message);
    return context.warning;
}

namespace {

// A read structure with quiet handlers over `context`'s file.
void png_open(PngContext& context, PngStructs& structs)
{
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, png_fail, png_quiet_warning);
    if (!structs.png)
        throw std::runtime_error("libpng could not be initialised");
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info)
        throw std::runtime_error("libpng could not be initialised");
    png_set_read_fn(structs.png, &context, png_read_from_file);
}

bool png_read_info_only(PngContext& context, PngStructs& structs)
{
    if (setjmp(context.jump))
        return false;
    png_read_info(structs.png, structs.info);
    return true;
}

// Every transformation that ends in 8-bit RGBA, as a display wants it.
bool png_read_rgba_header(PngContext& context, PngStructs& structs, PngDims& dims)
{
    if (setjmp(context.jump))
        return false;
    png_read_info(structs.png, structs.info);
    dims.width = png_get_image_width(structs.png, structs.info);
    dims.height = png_get_image_height(structs.png, structs.info);
    png_set_expand(structs.png);
    png_set_strip_16(structs.png);
    png_set_gray_to_rgb(structs.png);
    png_set_add_alpha(structs.png, 0xFF, PNG_FILLER_AFTER);
    dims.passes = png_set_interlace_handling(structs.png);
    png_read_update_info(structs.png, structs.info);
    dims.row_bytes = png_get_rowbytes(structs.png, structs.info);
    return true;
}

bool png_read_rgba_rows(PngContext& context, PngStructs& structs, const PngDims& dims, const RgbaRows& rows)
{
    if (setjmp(context.jump))
        return false;
    for (int pass = 0; pass < dims.passes; ++pass)
        for (png_uint_32 y = 0; y < dims.height; ++y)
            png_read_row(structs.png, rows.first_row + std::size_t{y} * rows.stride, nullptr);
    png_read_end(structs.png, structs.info);
    return true;
}

}  // namespace

namespace {

void decode_png_rows(PngContext& context, std::uint64_t max_pixels, bool strict)
{
    PngStructs structs;
    png_open(context, structs);
    // A damaged ancillary chunk is damage too, not something to skip.
    if (strict)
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

}  // namespace

void decode_png_strictly(const std::string& path, std::uint64_t max_pixels, ContentTap* tap)
{
    ContentFile file(path, tap);
    PngContext context;
    context.file = &file;
    decode_png_rows(context, max_pixels, true);
}

void decode_png_data(std::string_view png, std::uint64_t max_pixels, bool strict)
{
    PngContext context;
    context.memory = png.data();
    context.memory_left = png.size();
    decode_png_rows(context, max_pixels, strict);
}

void check_png_header(const std::string& path)
{
    ContentFile file(path);
    PngContext context;
    context.file = &file;
    PngStructs structs;
    png_open(context, structs);
    if (!png_read_info_only(context, structs))
        throw std::runtime_error(context.message);
}

void decode_png_rgba8(const std::string& path, std::uint64_t max_pixels,
                      const std::function<RgbaRows(int width, int height)>& prepare)
{
    ContentFile file(path);
    PngContext context;
    context.file = &file;
    PngStructs structs;
    png_open(context, structs);
    PngDims dims;
    if (!png_read_rgba_header(context, structs, dims))
        throw std::runtime_error(context.message);
    if (static_cast<std::uint64_t>(dims.width) * dims.height > max_pixels)
        throw_too_large(dims.width, dims.height, max_pixels);
    if (dims.row_bytes != std::size_t{dims.width} * 4)
        throw std::runtime_error("PNG rows do not convert to RGBA.");
    const RgbaRows rows = prepare(static_cast<int>(dims.width), static_cast<int>(dims.height));
    if (!png_read_rgba_rows(context, structs, dims, rows))
        throw std::runtime_error(context.message);
}

}  // namespace tavrel
