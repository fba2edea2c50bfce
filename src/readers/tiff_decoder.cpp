/*
 * Wraps libtiff for three jobs: naming a file's colour mode, decoding each page in full to find
 * damage, and turning the first page into 8-bit RGBA rows. Each job builds one TiffFile, which
 * opens the path through ContentFile and gives libtiff the I/O callbacks. libtiff's errors cannot
 * cross its C frames as exceptions, so the callbacks store the first one in TiffMessages, and C++
 * code throws it after the call returns. Page size and strip or tile size are checked against
 * their limits before pixel buffers are allocated.
 */
#include "readers/tiff_decoder.h"

#include "core/content_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tavrel {

namespace {

// What libtiff said about one open file. Its handlers are plain C callbacks
// that may not throw, so the first error is kept here and raised once
// libtiff has returned.
struct TiffMessages {
    std::string first_error;
};

// The module prefix is left out when libtiff passes none. Text longer than 511 characters is cut
// by vsnprintf, which still ends it with a null.
std::string format_message(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (module && *module)
        return std::string(module) + ": " + text;
    return text;
}

extern "C" int tiff_error(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* messages = static_cast<TiffMessages*>(user);
    // Later errors are often consequences of the first, so only the first is kept.
    if (messages->first_error.empty())
        messages->first_error = format_message(module, format, args);
    return 1;  // handled: libtiff's global handlers stay out of it
}

// libtiff reports libjpeg's complaints about a JPEG-compressed strip as
// warnings; they are damage to the pixel data all the same (a strip holds
// scan data, where even skipped bytes mean a decoder that lost its place).
extern "C" int tiff_warning(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* messages = static_cast<TiffMessages*>(user);
    if (module && std::string_view(module) == "JPEGLib" && messages->first_error.empty())
        messages->first_error = format_message(module, format, args);
    // Claims the other warnings as handled too, so they are dropped without being recorded.
    return 1;
}

// Owns the option block for the length of an open. Copying is deleted because two owners would
// free the same block twice.
struct TiffOptions {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    ~TiffOptions() { TIFFOpenOptionsFree(options); }
    TiffOptions() = default;
    TiffOptions(const TiffOptions&) = delete;
    TiffOptions& operator=(const TiffOptions&) = delete;
};

// libtiff reads through the file's own descriptor, so that the bytes it
// reads can be offered to a content tap like any other reader's.
extern "C" tmsize_t tiff_read(thandle_t handle, void* buffer, tmsize_t size)
{
    // libtiff's C frames cannot be unwound by an exception, so a failed read is turned into the -1
    // that libtiff takes as an error.
    try {
        return static_cast<tmsize_t>(
            static_cast<ContentFile*>(handle)->read_full(static_cast<char*>(buffer), static_cast<std::size_t>(size)));
    } catch (const std::exception&) {
        return -1;
    }
}

// Files are opened for reading only, yet libtiff wants a write callback, so this one always
// reports failure.
extern "C" tmsize_t tiff_write(thandle_t, void*, tmsize_t)
{
    return -1;
}

extern "C" toff_t tiff_seek(thandle_t handle, toff_t offset, int whence)
{
    // libtiff passes the standard SEEK_SET, SEEK_CUR and SEEK_END values, so `whence` goes to
    // lseek as it is.
    const off_t at = ::lseek(static_cast<ContentFile*>(handle)->descriptor(), static_cast<off_t>(offset), whence);
    return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

extern "C" int tiff_close(thandle_t)
{
    return 0;  // the ContentFile closes its descriptor
}

extern "C" toff_t tiff_size(thandle_t handle)
{
    struct stat status {};
    if (::fstat(static_cast<ContentFile*>(handle)->descriptor(), &status) != 0)
        return 0;
    return static_cast<toff_t>(status.st_size);
}

// Returning 0 tells libtiff that no mapping exists, and it falls back to the read callback.
extern "C" int tiff_no_map(thandle_t, void**, toff_t*)
{
    return 0;
}

extern "C" void tiff_no_unmap(thandle_t, void*, toff_t) {}

// Ties the descriptor, the recorded messages and the libtiff handle to one lifetime. libtiff holds
// pointers to `file_` and `messages_`, so the object must stay at its address while the handle is
// open; that is why it cannot be copied.
class TiffFile {
public:
    explicit TiffFile(const std::string& path, ContentTap* tap = nullptr) : file_(path, tap)
    {
        silence_libtiff();
        // Needed only during the open call: libtiff copies the settings into its handle, so the
        // block may be freed when the constructor ends.
        TiffOptions options;
        TIFFOpenOptionsSetErrorHandlerExtR(options.options, tiff_error, &messages_);
        TIFFOpenOptionsSetWarningHandlerExtR(options.options, tiff_warning, &messages_);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, static_cast<tmsize_t>(MAX_TIFF_BUFFER_BYTES));
        // No memory mapping: a file cut short while mapped would end the
        // process instead of failing a read.
        tif_ = TIFFClientOpenExt(path.c_str(), "rm", &file_, tiff_read, tiff_write, tiff_seek, tiff_close,
                                 tiff_size, tiff_no_map, tiff_no_unmap, options.options);
        // Throwing here skips the destructor, which is fine as there is no handle to close; the
        // members already built are still destroyed.
        if (!tif_)
            fail("TIFF file could not be opened.");
    }
    ~TiffFile()
    {
        // The destructor body runs before the members are destroyed, so libtiff can still use
        // `file_` and `messages_` while it closes.
        if (tif_)
            TIFFClose(tif_);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return tif_; }

    // Prefers libtiff's recorded error, which names the cause, and uses `fallback` only when none
    // was reported.
    [[noreturn]] void fail(const std::string& fallback) const
    {
        throw std::runtime_error(messages_.first_error.empty() ? fallback : messages_.first_error);
    }
    void raise_if_error() const
    {
        if (!messages_.first_error.empty())
            throw std::runtime_error(messages_.first_error);
    }

    template <typename T>
    T field(ttag_t tag, T fallback) const
    {
        // libtiff writes through this pointer without knowing its type, so T must be exactly the
        // type it uses for the tag: 16 bits for samples per pixel, 32 bits for image width. A
        // wrong T would corrupt the stack or leave part of the value unset.
        T value = fallback;
        if (!TIFFGetFieldDefaulted(tif_, tag, &value))
            return fallback;
        return value;
    }

private:
    ContentFile file_;  // refuses FIFOs and devices before libtiff reads
    TiffMessages messages_;
    TIFF* tif_ = nullptr;
};

void check_page_size(const TiffFile& tiff, std::uint64_t max_pixels, std::uint32_t& width, std::uint32_t& height)
{
    width = tiff.field<std::uint32_t>(TIFFTAG_IMAGEWIDTH, 0);
    height = tiff.field<std::uint32_t>(TIFFTAG_IMAGELENGTH, 0);
    if (width == 0 || height == 0)
        tiff.fail("TIFF page has no pixel size.");
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (std::uint64_t{width} * height > max_pixels)
        throw std::runtime_error("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels exceeds the decoding limit of " + std::to_string(max_pixels) +
                                 " pixels.");
}

void check_buffer_size(const TiffFile& tiff, std::uint64_t bytes, const char* unit)
{
    // libtiff's size functions return 0 when the computation fails or overflows, so 0 is an error
    // and not an empty strip.
    if (bytes == 0)
        tiff.fail(std::string("TIFF ") + unit + " size could not be computed.");
    if (bytes > MAX_TIFF_BUFFER_BYTES)
        throw std::runtime_error(std::string("TIFF ") + unit + " of " + std::to_string(bytes) +
                                 " bytes exceeds the decoding limit of " + std::to_string(MAX_TIFF_BUFFER_BYTES) +
                                 " bytes.");
}

// Decodes the current directory of the handle and discards the pixels; only success or failure
// matters. The caller passes the same `buffer` for each page, so its memory is reused.
void decode_page(const TiffFile& tiff, std::uint64_t max_pixels, std::vector<unsigned char>& buffer)
{
    TIFF* tif = tiff.get();
    std::uint32_t width = 0, height = 0;
    check_page_size(tiff, max_pixels, width, height);
    const bool tiled = TIFFIsTiled(tif);
    // Tiles and strips differ only in the libtiff calls used, so one loop serves both, with
    // `tiled` choosing the call.
    const std::uint64_t size = tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    check_buffer_size(tiff, size, tiled ? "tile" : "strip");
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0)
        tiff.fail("TIFF page holds no image data.");
    buffer.resize(static_cast<std::size_t>(size));
    for (std::uint32_t i = 0; i < count; ++i) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), static_cast<tmsize_t>(size))
                                   : TIFFReadEncodedStrip(tif, i, buffer.data(), static_cast<tmsize_t>(size));
        if (got < 0)
            tiff.fail(std::string("TIFF ") + (tiled ? "tile " : "strip ") + std::to_string(i) +
                      " could not be decoded.");
        // A read can return a byte count although an error or a JPEGLib warning was recorded, so
        // the messages are checked after each strip or tile.
        tiff.raise_if_error();
    }
}

// One sample of `bits` bits and format `format` at `index` of a row, scaled
// to 8 bits.
unsigned char sample_8bit(const unsigned char* row, std::size_t index, int bits, int format)
{
    // Widths other than 8 and 16 fall to the 32-bit case, so callers must let only 8, 16 and 32
    // through.
    switch (bits) {
    case 8: {
        const unsigned v = row[index];
        // Flipping the top bit moves the signed range onto the unsigned one: -128 becomes 0, 0
        // becomes 128 and 127 becomes 255. The wider integer cases do the same with their own top
        // bit.
        return static_cast<unsigned char>(format == SAMPLEFORMAT_INT ? v ^ 0x80u : v);
    }
    case 16: {
        std::uint16_t v;
        // memcpy avoids an unaligned read. libtiff has already swapped the samples to the
        // machine's byte order.
        std::memcpy(&v, row + 2 * index, 2);
        if (format == SAMPLEFORMAT_INT)
            v ^= 0x8000u;
        // Keeps the high byte, so 0xABCD becomes 0xAB.
        return static_cast<unsigned char>(v >> 8);
    }
    default: {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * index, 4);
        if (format == SAMPLEFORMAT_IEEEFP) {
            float f;
            std::memcpy(&f, &v, 4);
            // Written as a negation so that NaN, for which every comparison is false, gives 0
            // along with zero and negative values.
            if (!(f > 0.0f))
                return 0;
            // Floats are taken as 0 to 1 and rounded: 0.5 gives 127.5 + 0.5 = 128. Clamping first
            // keeps the cast in range, infinity included.
            return f >= 1.0f ? 255 : static_cast<unsigned char>(f * 255.0f + 0.5f);
        }
        if (format == SAMPLEFORMAT_INT)
            v ^= 0x80000000u;
        return static_cast<unsigned char>(v >> 24);
    }
    }
}

}  // namespace

void silence_libtiff()
{
    static std::once_flag once;
    // The handlers are process-wide, so call_once keeps threads that open files at the same time
    // from setting them twice.
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

std::string tiff_color_mode(const std::string& path)
{
    TiffFile tiff(path);
    const int samples = tiff.field<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL, 1);
    const int bits = tiff.field<std::uint16_t>(TIFFTAG_BITSPERSAMPLE, 1);
    std::uint16_t photometric = 0;
    // Uses the plain getter, without defaults, so a page lacking the tag yields an empty name
    // instead of a guessed one.
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        return {};
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (samples >= 2)
            return "LA";
        // Only the one-bit case is told apart; 8, 16 and 32-bit grey all give "L".
        return bits == 1 ? "1" : "L";
    case PHOTOMETRIC_PALETTE: return "P";
    case PHOTOMETRIC_RGB: return samples >= 4 ? "RGBA" : "RGB";
    case PHOTOMETRIC_YCBCR: return "RGB";
    case PHOTOMETRIC_SEPARATED: return samples >= 4 ? "CMYK" : std::string{};
    default: return {};
    }
}

void decode_tiff_strictly(const std::string& path, std::uint64_t max_pixels, ContentTap* tap)
{
    TiffFile tiff(path, tap);
    // Opening also reads the first directory, and an error there may be recorded even though a
    // handle came back.
    tiff.raise_if_error();
    std::vector<unsigned char> buffer;
    int pages = 0;
    do {
        // Counted before decoding, so exactly MAX_TIFF_PAGES pages pass and the next one throws.
        // This also bounds the work on a very long page chain.
        if (++pages > MAX_TIFF_PAGES)
            throw std::runtime_error("TIFF file holds more than " + std::to_string(MAX_TIFF_PAGES) +
                                     " pages; not decoded.");
        decode_page(tiff, max_pixels, buffer);
    } while (TIFFReadDirectory(tiff.get()));
    // A damaged link to the next page shows only here.
    tiff.raise_if_error();
}

void read_tiff_rgba8(const std::string& path, std::uint64_t max_pixels,
                     const std::function<RgbaRows(int width, int height)>& prepare)
{
    TiffFile tiff(path);
    tiff.raise_if_error();
    TIFF* tif = tiff.get();
    std::uint32_t width = 0, height = 0;
    check_page_size(tiff, max_pixels, width, height);
    const int samples = tiff.field<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL, 1);
    const int bits = tiff.field<std::uint16_t>(TIFFTAG_BITSPERSAMPLE, 1);
    const int format = tiff.field<std::uint16_t>(TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    const int photometric = tiff.field<std::uint16_t>(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    const int planar = tiff.field<std::uint16_t>(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // The separated layout covers other ink sets too; only CMYK has the channel order that the
    // conversion below relies on.
    const bool cmyk = photometric == PHOTOMETRIC_SEPARATED && samples >= 4 &&
                      tiff.field<std::uint16_t>(TIFFTAG_INKSET, INKSET_CMYK) == INKSET_CMYK;
    // The row loop below indexes interleaved samples in strips, so tiles, separate planes and
    // other sample widths are refused here, before `prepare` is called.
    const bool known = (bits == 8 || bits == 16 || bits == 32) && !TIFFIsTiled(tif) &&
                       planar == PLANARCONFIG_CONTIG &&
                       ((grey && samples >= 1 && samples <= 2) || cmyk ||
                        (photometric == PHOTOMETRIC_RGB && samples >= 3 && samples <= 4)) &&
                       (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT ||
                        (format == SAMPLEFORMAT_IEEEFP && bits == 32));
    if (!known)
        throw std::runtime_error("TIFF sample layout not supported for display.");
    const std::uint64_t strip_size = TIFFStripSize64(tif);
    check_buffer_size(tiff, strip_size, "strip");
    // The tag's default is the largest 32-bit value, meaning one strip for the whole image, so it
    // is cut to the page height.
    const std::uint32_t rows_per_strip = std::min(tiff.field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP, height), height);
    const std::size_t row_bytes = static_cast<std::size_t>(TIFFScanlineSize64(tif));
    // Zero rows per strip would keep the loop below from ever advancing.
    if (rows_per_strip == 0 || row_bytes == 0)
        tiff.fail("TIFF strip layout is invalid.");
    std::vector<unsigned char> strip(static_cast<std::size_t>(strip_size));
    // Called once the layout and sizes have passed, so a refused file never makes the caller set
    // up a buffer.
    const RgbaRows target = prepare(static_cast<int>(width), static_cast<int>(height));
    for (std::uint32_t y = 0; y < height; y += rows_per_strip) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(),
                                                  static_cast<tmsize_t>(strip_size));
        if (got < 0)
            tiff.fail("TIFF strip could not be decoded.");
        // The last strip may hold fewer rows: with height 100 and 32 rows per strip, the strip at
        // y = 96 has 4.
        const std::uint32_t rows = std::min<std::uint32_t>(rows_per_strip, height - y);
        // Checked before the rows are read, since `strip` may still hold the previous strip's
        // bytes past `got`.
        if (static_cast<std::uint64_t>(got) < std::uint64_t{rows} * row_bytes)
            tiff.fail("TIFF strip is shorter than its rows.");
        for (std::uint32_t r = 0; r < rows; ++r) {
            const unsigned char* in = strip.data() + r * row_bytes;
            unsigned char* out = target.first_row + (y + r) * target.stride;
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t base = std::size_t{x} * static_cast<std::size_t>(samples);
                // Alpha starts opaque and stays so unless the layout supplies a further sample for
                // it.
                unsigned char rgba[4] = {0, 0, 0, 255};
                if (grey) {
                    unsigned char level = sample_8bit(in, base, bits, format);
                    if (photometric == PHOTOMETRIC_MINISWHITE)
                        level = static_cast<unsigned char>(255 - level);
                    rgba[0] = rgba[1] = rgba[2] = level;
                    if (samples == 2)
                        rgba[3] = sample_8bit(in, base + 1, bits, format);
                } else if (cmyk) {
                    // Ink to light, plainly: no profile, each ink darkening
                    // its own channel and black all three.
                    const unsigned k = 255u - sample_8bit(in, base + 3, bits, format);
                    // `k` is the light the black ink lets through. With black 128 and no cyan, k
                    // is 127 and red is 255 * 127 / 255 = 127; full cyan gives red 0 whatever the
                    // black.
                    for (int c = 0; c < 3; ++c)
                        rgba[c] = static_cast<unsigned char>(
                            (255u - sample_8bit(in, base + static_cast<std::size_t>(c), bits, format)) * k / 255u);
                } else {
                    for (int c = 0; c < samples; ++c)
                        rgba[c] = sample_8bit(in, base + static_cast<std::size_t>(c), bits, format);
                }
                std::memcpy(out + 4 * std::size_t{x}, rgba, 4);
            }
        }
    }
}

}  // namespace tavrel
