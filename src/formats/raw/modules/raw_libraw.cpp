#include "formats/raw/modules/raw_module.h"

#include "readers/image_reader.h"

#include <libraw/libraw.h>
#include <omp.h>

// libjpeg's header needs the standard I/O types declared first.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {
namespace {

// LibRaw keeps the raw pixels, four colours of them after unpacking some
// formats, in one allocation; this caps it well below a worker's address space.
constexpr unsigned MAX_RAW_MEMORY_MB = 1024;
// An embedded preview larger than this is no preview: it is not read.
constexpr unsigned MAX_PREVIEW_BYTES = 64u << 20;

// What LibRaw's callbacks saw while a call ran. LibRaw reports damage in the
// data it decodes through the data callback only, and goes on decoding.
struct Reports {
    std::string data_error;
    std::string memory_error;
};

extern "C" void on_data_error(void* data, const char*, const int offset)
{
    auto& reports = *static_cast<Reports*>(data);
    if (!reports.data_error.empty())
        return;
    reports.data_error = offset < 0 ? std::string("Unexpected end of file")
                                    : "Data corrupted at byte " + std::to_string(offset);
}

extern "C" void on_memory_error(void* data, const char*, const char* where)
{
    auto& reports = *static_cast<Reports*>(data);
    if (reports.memory_error.empty())
        reports.memory_error = std::string("Out of memory in ") + (where ? where : "LibRaw");
}

// The file as LibRaw reads it, noting the first read that found the file
// ended before what was asked for. A structure that points past the end
// (an IFD cut short, a strip beyond it) is a file cut short even where
// LibRaw reads on with what it got.
class WatchedFile : public LibRaw_file_datastream {
public:
    explicit WatchedFile(const std::string& path) : LibRaw_file_datastream(path.c_str()) {}

    // A short read stops at the file's end; asking where the stream is on
    // every read would cost a system call per byte.
    int read(void* buffer, size_t size, size_t count) override
    {
        const int got = LibRaw_file_datastream::read(buffer, size, count);
        if (size > 0 && count > 0 && (got < 0 || static_cast<size_t>(got) < count))
            note(static_cast<INT64>(size * (count - static_cast<size_t>(got < 0 ? 0 : got))));
        return got;
    }
    int get_char() override
    {
        const int c = LibRaw_file_datastream::get_char();
        if (c == EOF)
            note(1);
        return c;
    }

    // How many bytes the first read that ran past the file's end wanted
    // beyond it; 0 if none did.
    INT64 missing() const { return missing_; }

private:
    void note(INT64 bytes)
    {
        if (missing_ == 0)
            missing_ = bytes;
    }
    INT64 missing_ = 0;
};

// One LibRaw processor on one file; the callbacks replace LibRaw's own,
// which write to the standard error stream.
class Processor {
public:
    explicit Processor(const std::string& path)
        : file_(std::make_unique<WatchedFile>(path)), raw_(std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE))
    {
        raw_->set_dataerror_handler(on_data_error, &reports_);
        raw_->set_memerror_handler(on_memory_error, &reports_);
        raw_->imgdata.params.max_raw_memory_mb = MAX_RAW_MEMORY_MB;
        // A worker is one core's share: LibRaw's parallel decoders (CR3,
        // compressed RAF) get no threads of their own.
        omp_set_num_threads(1);
        if (!file_->valid())
            throw std::runtime_error("The file cannot be opened");
        require(raw_->open_datastream(file_.get()));
    }
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;
    ~Processor() { raw_->recycle(); }

    LibRaw& raw() { return *raw_; }
    LibRaw_abstract_datastream& file() { return *file_; }

    // Throws when a read so far wanted bytes beyond the file's end.
    void require_whole_file()
    {
        if (const INT64 missing = file_->missing(); missing > 0)
            throw std::runtime_error("File cut short: a read wanted " + std::to_string(missing) +
                                     (missing == 1 ? " byte" : " bytes") + " past its end");
    }

    // A failed call throws LibRaw's message; so does a data error the
    // callback saw during a call that still returned success.
    void require(int code)
    {
        if (!reports_.memory_error.empty())
            throw std::runtime_error(reports_.memory_error);
        if (code != LIBRAW_SUCCESS) {
            std::string message = LibRaw::strerror(code);
            if (code == LIBRAW_IO_ERROR && reports_.data_error == "Unexpected end of file")
                message = "Unexpected end of file (" + message + ")";
            throw std::runtime_error(message);
        }
        if (!reports_.data_error.empty())
            throw std::runtime_error(reports_.data_error);
    }

private:
    Reports reports_;
    // Declared before the processor, which reads from it until it is gone.
    std::unique_ptr<WatchedFile> file_;
    std::unique_ptr<LibRaw> raw_;
};

std::string printable(const char* text, std::size_t capacity)
{
    std::string out(text, strnlen(text, capacity));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string cfa_text(LibRaw& raw)
{
    const libraw_iparams_t& id = raw.imgdata.idata;
    if (id.filters == 0)
        return "none (" + std::to_string(id.colors) + " colours per pixel)";
    if (id.filters == 9)
        return "X-Trans";
    if (id.filters < 1000)
        return "other (" + std::to_string(id.filters) + ")";
    std::string pattern;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            const int colour = raw.COLOR(row, col);
            const char c = colour >= 0 && colour < 4 ? id.cdesc[colour] : '?';
            // LibRaw names the second green of a four-colour pattern G too.
            pattern += c == 0 ? '?' : c;
        }
    return pattern;
}

std::string dng_version_text(unsigned version)
{
    if (version == 0)
        return {};
    return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

void refuse_too_large(const LibRaw& raw)
{
    const std::uint64_t width = raw.imgdata.sizes.raw_width;
    const std::uint64_t height = raw.imgdata.sizes.raw_height;
    if (width * height > MAX_DECODE_PIXELS)
        throw std::runtime_error("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels exceeds the decoding limit of " + std::to_string(MAX_DECODE_PIXELS) +
                                 " pixels.");
}

// libjpeg leaves by longjmp: the context holds only plain arrays, and
// nothing with a destructor lives between setjmp and longjmp.
struct JpegContext {
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
    bool strict = false;
    char message[JMSG_LENGTH_MAX] = {};
};

extern "C" void jpeg_fail(j_common_ptr info)
{
    auto& context = *reinterpret_cast<JpegContext*>(info->err);
    info->err->format_message(info, context.message);
    std::longjmp(context.jump, 1);
}

// Warnings are damage libjpeg decoded past (a stream cut short, a bad
// Huffman code); the check fails on them, the preview shows what came out.
// Bytes skipped between the header's segments lose no pixel.
extern "C" void jpeg_message(j_common_ptr info, int level)
{
    auto& context = *reinterpret_cast<JpegContext*>(info->err);
    if (level >= 0 || !context.strict)
        return;
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (info->err->msg_code == JWRN_EXTRANEOUS_DATA && decompress->input_scan_number == 0)
        return;
    info->err->format_message(info, context.message);
    std::longjmp(context.jump, 1);
}

extern "C" void jpeg_quiet(j_common_ptr) {}

struct Decompressor {
    JpegContext context;
    jpeg_decompress_struct info{};
    Decompressor()
    {
        info.err = jpeg_std_error(&context.errors);
        context.errors.error_exit = jpeg_fail;
        context.errors.emit_message = jpeg_message;
        context.errors.output_message = jpeg_quiet;
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    // Safe before jpeg_create_decompress too: it frees nothing then.
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

// Decodes the JPEG to RGB rows, handing each to `row` (with `prepare` first
// when given). Returns false with the message in the context on failure.
bool decode_jpeg(Decompressor& jpeg, const unsigned char* bytes, std::size_t size,
                 const std::function<RgbaRows(int, int)>* prepare)
{
    jpeg_decompress_struct& info = jpeg.info;
    if (setjmp(jpeg.context.jump))
        return false;
    jpeg_create_decompress(&info);
    // A progressive image's coefficients, as for any JPEG here.
    info.mem->max_memory_to_use = 1L << 30;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Shown as RGB; checked in the colours it is stored in.
    if (prepare)
        info.out_color_space = JCS_RGB;
    if (std::uint64_t{info.image_width} * info.image_height > MAX_DECODE_PIXELS) {
        std::snprintf(jpeg.context.message, sizeof jpeg.context.message, "Preview of %u x %u pixels is too large",
                      info.image_width, info.image_height);
        return false;
    }
    jpeg_start_decompress(&info);
    JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    RgbaRows rows;
    if (prepare)
        rows = (*prepare)(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        jpeg_read_scanlines(&info, line, 1);
        if (!prepare)
            continue;
        unsigned char* out = rows.first_row + static_cast<std::size_t>(y) * rows.stride;
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            out[4 * x] = line[0][3 * x];
            out[4 * x + 1] = line[0][3 * x + 1];
            out[4 * x + 2] = line[0][3 * x + 2];
            out[4 * x + 3] = 0xFF;
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

void decode_jpeg_or_throw(const std::string& bytes, bool strict, const std::function<RgbaRows(int, int)>* prepare)
{
    Decompressor jpeg;
    jpeg.context.strict = strict;
    if (!decode_jpeg(jpeg, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), prepare))
        throw std::runtime_error(jpeg.context.message);
}

// The JPEG preview LibRaw chose (the largest it knows), read into memory
// here: LibRaw's own reading parses a JPEG's header with a libjpeg error
// manager that prints its warnings, and its reading of bitmap previews
// writes past its buffer on some hostile files, so those are left alone.
// Empty when the file has no JPEG preview; throws when reading it fails.
std::string read_jpeg_preview(Processor& processor)
{
    LibRaw& raw = processor.raw();
    const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
    if (thumb.tlength == 0 || !raw.is_jpeg_thumb())
        return {};
    if (thumb.tlength > MAX_PREVIEW_BYTES)
        throw std::runtime_error("Embedded preview of " + std::to_string(thumb.tlength) + " bytes is too large");
    const INT64 offset = raw.get_internal_data_pointer()->internal_data.toffset;
    // Some cameras state a length that runs past the JPEG's end; what the
    // file holds is read and the decoder judges it.
    const INT64 size = processor.file().size();
    if (offset <= 0 || offset >= size)
        throw std::runtime_error("Embedded preview lies outside the file");
    std::string jpeg(static_cast<std::size_t>(std::min<INT64>(thumb.tlength, size - offset)), '\0');
    if (processor.file().seek(offset, SEEK_SET) != 0 ||
        processor.file().read(jpeg.data(), 1, jpeg.size()) != static_cast<int>(jpeg.size()))
        throw std::runtime_error("Embedded preview cannot be read");
    return jpeg;
}

RawFile inspect(const std::string& path)
{
    Processor processor(path);
    LibRaw& raw = processor.raw();
    const libraw_data_t& data = raw.imgdata;
    RawFile file;
    file.make = printable(data.idata.make, sizeof data.idata.make);
    file.model = printable(data.idata.model, sizeof data.idata.model);
    file.lens = printable(data.lens.Lens, sizeof data.lens.Lens);
    // Many cameras name the lens only in their maker notes.
    if (file.lens.empty())
        file.lens = printable(data.lens.makernotes.Lens, sizeof data.lens.makernotes.Lens);
    file.raw_width = data.sizes.raw_width;
    file.raw_height = data.sizes.raw_height;
    file.width = data.sizes.width;
    file.height = data.sizes.height;
    file.cfa = cfa_text(raw);
    file.dng_version = dng_version_text(data.idata.dng_version);
    if (const char* name = raw.unpack_function_name()) {
        file.decoder = name;
        if (file.decoder.ends_with("()"))
            file.decoder.resize(file.decoder.size() - 2);
    }
    file.iso = data.other.iso_speed;
    file.shutter = data.other.shutter;
    file.aperture = data.other.aperture;
    // LibRaw tells the preview's format only once it has read it; one it
    // cannot read is no preview here (the check names its damage).
    try {
        if (!read_jpeg_preview(processor).empty())
            file.preview_format = "JPEG";
    } catch (const std::runtime_error&) {
        file.preview_format.clear();
    }
    if (!file.preview_format.empty()) {
        file.preview_width = data.thumbnail.twidth;
        file.preview_height = data.thumbnail.theight;
    }
    return file;
}

// Decoders that copy plain samples: nothing in their data could tell a
// changed bit from another sample value.
bool stores_plain_samples(LibRaw& raw)
{
    libraw_decoder_info_t info{};
    if (raw.get_decoder_info(&info) == LIBRAW_SUCCESS && (info.decoder_flags & LIBRAW_DECODER_FLATDATA))
        return true;
    std::string_view name = raw.unpack_function_name() ? raw.unpack_function_name() : "";
    if (name.ends_with("()"))
        name.remove_suffix(2);
    constexpr std::string_view PLAIN[] = {"unpacked_load_raw",     "unpacked_load_raw_reversed",
                                          "packed_load_raw",       "packed_dng_load_raw",
                                          "eight_bit_load_raw",    "uncompressed_fp_dng_load_raw",
                                          "nokia_load_raw",        "android_loose_load_raw",
                                          "android_tight_load_raw"};
    return std::find(std::begin(PLAIN), std::end(PLAIN), name) != std::end(PLAIN);
}

RawUnpack unpack(const std::string& path)
{
    Processor processor(path);
    LibRaw& raw = processor.raw();
    refuse_too_large(raw);
    processor.require(raw.unpack());
    processor.require_whole_file();
    RawUnpack result;
    result.pixels = std::uint64_t{raw.imgdata.sizes.raw_width} * raw.imgdata.sizes.raw_height;
    result.uncompressed = stores_plain_samples(raw);
    try {
        if (const std::string jpeg = read_jpeg_preview(processor); !jpeg.empty()) {
            decode_jpeg_or_throw(jpeg, true, nullptr);
            result.preview_checked = true;
        }
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("Embedded preview: ") + error.what());
    }
    return result;
}

// The preview turned the way the camera was held: LibRaw's flip is 3 for a
// half turn, 6 for a quarter turn clockwise and 5 anticlockwise.
void decode_preview_rgba(const std::string& path, const std::function<RgbaRows(int, int)>& prepare)
{
    Processor processor(path);
    const std::string jpeg = read_jpeg_preview(processor);
    if (jpeg.empty())
        throw std::runtime_error("The file holds no JPEG preview");
    const int flip = processor.raw().imgdata.sizes.flip;
    if (flip != 3 && flip != 5 && flip != 6) {
        decode_jpeg_or_throw(jpeg, false, &prepare);
        return;
    }
    std::vector<unsigned char> stored;
    std::size_t width = 0, height = 0;
    const std::function<RgbaRows(int, int)> keep = [&](int w, int h) {
        width = static_cast<std::size_t>(w);
        height = static_cast<std::size_t>(h);
        stored.assign(width * height * 4, 0);
        return RgbaRows{stored.data(), width * 4};
    };
    decode_jpeg_or_throw(jpeg, false, &keep);
    const bool quarter = flip != 3;
    const RgbaRows rows = prepare(static_cast<int>(quarter ? height : width), static_cast<int>(quarter ? width : height));
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            std::size_t to_x = width - 1 - x, to_y = height - 1 - y;
            if (flip == 6) {
                to_x = height - 1 - y;
                to_y = x;
            } else if (flip == 5) {
                to_x = y;
                to_y = width - 1 - x;
            }
            std::memcpy(rows.first_row + to_y * rows.stride + to_x * 4, stored.data() + (y * width + x) * 4, 4);
        }
}

// LibRaw catches its own failures and returns codes; an allocation that
// fails outside them becomes a message too.
template <typename Call>
auto guarded(Call call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Out of memory");
    }
}

RawFile inspect_guarded(const std::string& path)
{
    return guarded([&] { return inspect(path); });
}

RawUnpack unpack_guarded(const std::string& path)
{
    return guarded([&] { return unpack(path); });
}

void decode_preview_guarded(const std::string& path, const std::function<RgbaRows(int, int)>& prepare)
{
    guarded([&] { decode_preview_rgba(path, prepare); });
}

const RawModule TABLE{inspect_guarded, unpack_guarded, decode_preview_guarded};

}  // namespace
}  // namespace tavrel

extern "C" __attribute__((visibility("default"))) const tavrel::RawModule* tavrel_raw_module()
{
    return &tavrel::TABLE;
}
