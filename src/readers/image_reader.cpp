#include "readers/image_reader.h"

#include "core/content_file.h"
#include "readers/strict_image_decoder.h"
#include "readers/tiff_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <mutex>

namespace tavrel {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1A\n"sv;

// Largest file the strict decoders take into memory whole.
constexpr std::uint64_t MAX_DECODE_FILE_BYTES = std::uint64_t{1} << 30;
// Enough for 128 Mi pixels at four bytes each: the pixel limit decides first.
constexpr int QT_ALLOCATION_LIMIT_MB = 512;

// Qt's image plug-ins report trouble through Qt's logging. While a read runs
// on a thread, that thread's messages are kept here (the strict decode fails
// on any) instead of reaching the console; other threads' messages go on to
// whatever handler was there before. Qt's handler is one process-wide
// function, so it is installed once and never swapped back and forth: two
// reads on two threads cannot undo each other's installation. The libraries
// under the plug-ins are quiet on their own: libtiff's console handlers are
// switched off, and PNG data reaches Qt's libpng only after the same bytes
// passed a quiet libpng (libpng prints its errors otherwise).
class QuietImageIo {
public:
    QuietImageIo()
    {
        silence_libtiff();
        static std::once_flag once;
        std::call_once(once, [] { forward_to() = qInstallMessageHandler(&QuietImageIo::collect); });
        outer_ = active();
        active() = this;
    }

    ~QuietImageIo() { active() = outer_; }

    QuietImageIo(const QuietImageIo&) = delete;
    QuietImageIo& operator=(const QuietImageIo&) = delete;

    const std::optional<std::string>& first_message() const { return first_message_; }

private:
    // Qt's handler is a bare function, so the capture it feeds is found
    // through the one capture active on the reading thread.
    static QuietImageIo*& active()
    {
        thread_local QuietImageIo* current = nullptr;
        return current;
    }
    // Written once, before the handler that reads it is installed.
    static QtMessageHandler& forward_to()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }

    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QuietImageIo* self = active();
        if (!self) {
            if (const QtMessageHandler previous = forward_to())
                previous(type, context, text);
            return;
        }
        if (type != QtDebugMsg && type != QtInfoMsg && !self->first_message_)
            self->first_message_ = text.toStdString();
    }

    QuietImageIo* outer_ = nullptr;
    std::optional<std::string> first_message_;
};

std::uint32_t be32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t be16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t le32(std::string_view b, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint32_t le16(std::string_view b, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}
unsigned byte_at(const QByteArray& b, qsizetype at) { return static_cast<unsigned char>(b[at]); }

QByteArray bytes_at(QFile& file, qint64 offset, qint64 count)
{
    if (!file.seek(offset))
        return {};
    return file.read(count);
}

ImageInfoEntry truth_entry(std::string name, bool value)
{
    ImageInfoEntry entry{std::move(name), {}};
    entry.value.kind = ImageInfoValue::Kind::truth;
    entry.value.truth = value;
    return entry;
}
ImageInfoEntry text_entry(std::string name, std::string value)
{
    ImageInfoEntry entry{std::move(name), {}};
    entry.value.text = std::move(value);
    return entry;
}
ImageInfoEntry bytes_entry(std::string name, QByteArray value)
{
    ImageInfoEntry entry{std::move(name), {}};
    entry.value.kind = ImageInfoValue::Kind::bytes;
    entry.value.text = value.toStdString();
    return entry;
}
std::string dpi_text(double x, double y)
{
    return std::to_string(std::lround(x)) + " x " + std::to_string(std::lround(y));
}

// What the byte-level look at the header found, beyond Qt's answers.
struct HeaderFacts {
    std::string color_mode;
    std::vector<ImageInfoEntry> info;
};

// Chunks before the image data: IHDR for the layout, pHYs, iCCP.
void probe_png(QFile& file, HeaderFacts& facts)
{
    const QByteArray ihdr = bytes_at(file, 8, 25);
    if (ihdr.size() < 25 || ihdr.mid(4, 4) != "IHDR")
        return;
    const unsigned depth = byte_at(ihdr, 16), type = byte_at(ihdr, 17);
    switch (type) {
    case 0: facts.color_mode = depth == 1 ? "1" : "L"; break;
    case 2: facts.color_mode = "RGB"; break;
    case 3: facts.color_mode = "P"; break;
    case 4: facts.color_mode = "LA"; break;
    case 6: facts.color_mode = "RGBA"; break;
    default: break;
    }
    facts.info.push_back(truth_entry("Interlaced", byte_at(ihdr, 20) != 0));
    qint64 at = 8;
    for (int chunks = 0; chunks < 1000; ++chunks) {
        const QByteArray head = bytes_at(file, at, 8);
        if (head.size() < 8)
            break;
        const std::uint32_t length = be32(head, 0);
        const QByteArray type_name = head.mid(4, 4);
        if (type_name == "IDAT" || type_name == "IEND")
            break;
        if (type_name == "gAMA" && length == 4) {
            const QByteArray d = bytes_at(file, at + 8, 4);
            if (d.size() == 4) {
                ImageInfoEntry entry{"Gamma", {}};
                entry.value.kind = ImageInfoValue::Kind::real;
                entry.value.real = be32(d, 0) / 100000.0;
                facts.info.push_back(std::move(entry));
            }
        } else if (type_name == "pHYs" && length == 9) {
            const QByteArray d = bytes_at(file, at + 8, 9);
            if (d.size() == 9 && byte_at(d, 8) == 1)
                facts.info.push_back(text_entry("DPI", dpi_text(be32(d, 0) * 0.0254, be32(d, 4) * 0.0254)));
        } else if (type_name == "iCCP") {
            // The profile itself is compressed; its name (at most 79
            // characters, Latin-1) is what can be shown without inflating
            // data of unknown size.
            const QByteArray d = bytes_at(file, at + 8, std::min<qint64>(length, 80));
            const qsizetype name_end = d.indexOf('\0');
            if (name_end > 0)
                facts.info.push_back(text_entry("ICCProfileName", QString::fromLatin1(d.left(name_end)).toStdString()));
        }
        at += qint64{length} + 12;
    }
}

// Markers up to the frame header: SOF for progressive and components,
// JFIF for the density, APP2 for the colour profile.
void probe_jpeg(QFile& file, HeaderFacts& facts)
{
    qint64 at = 2;
    std::optional<bool> progressive;
    std::optional<std::string> dpi;
    QByteArray icc;
    for (int segments = 0; segments < 10000; ++segments) {
        const QByteArray head = bytes_at(file, at, 4);
        if (head.size() < 4 || byte_at(head, 0) != 0xFF)
            break;
        const unsigned marker = byte_at(head, 1);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const std::uint32_t length = be16(head, 2);
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            const QByteArray d = bytes_at(file, at + 4, 6);
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            if (d.size() == 6) {
                const unsigned components = byte_at(d, 5);
                facts.color_mode = components == 1 ? "L" : components == 4 ? "CMYK" : "RGB";
            }
            break;
        }
        if (marker == 0xE0 && length >= 14) {
            const QByteArray d = bytes_at(file, at + 4, 12);
            if (d.size() == 12 && d.startsWith(QByteArray("JFIF\0", 5))) {
                const unsigned units = byte_at(d, 7);
                const double scale = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
                if (scale > 0)
                    dpi = dpi_text(be16(d, 8) * scale, be16(d, 10) * scale);
            }
        } else if (marker == 0xE2 && length > 16 && icc.isEmpty()) {
            // The first piece holds the profile's header, which is all a
            // cut-down display can show.
            const QByteArray d = bytes_at(file, at + 4, length - 2);
            if (d.startsWith(QByteArray("ICC_PROFILE\0", 12)))
                icc = d.mid(14);
        }
        at += 2 + qint64{length};
    }
    if (progressive)
        facts.info.push_back(truth_entry("Progressive", *progressive));
    if (dpi)
        facts.info.push_back(text_entry("DPI", *dpi));
    if (!icc.isEmpty())
        facts.info.push_back(bytes_entry("ICCProfile", icc));
}

void probe_webp(QFile& file, HeaderFacts& facts)
{
    const QByteArray d = bytes_at(file, 0, 30);
    if (d.size() < 30 || !d.startsWith("RIFF") || d.mid(8, 4) != "WEBP")
        return;
    const QByteArray chunk = d.mid(12, 4);
    const std::string_view raw(d.constData(), static_cast<std::size_t>(d.size()));
    if (chunk == "VP8X")
        facts.color_mode = (byte_at(d, 20) & 0x10) ? "RGBA" : "RGB";
    else if (chunk == "VP8L")
        facts.color_mode = (le32(raw, 21) >> 28) & 1 ? "RGBA" : "RGB";
    else if (chunk == "VP8 ")
        facts.color_mode = "RGB";
}

void probe_bmp(QFile& file, HeaderFacts& facts)
{
    const QByteArray d = bytes_at(file, 0, 46);
    if (d.size() < 46 || !d.startsWith("BM"))
        return;
    const std::string_view raw(d.constData(), static_cast<std::size_t>(d.size()));
    if (le32(raw, 14) < 40)
        return;
    const std::uint32_t x = le32(raw, 38), y = le32(raw, 42);
    if (x > 0 && y > 0)
        facts.info.push_back(text_entry("DPI", dpi_text(x * 0.0254, y * 0.0254)));
}

HeaderFacts probe_header(const std::string& path, const QByteArray& format)
{
    HeaderFacts facts;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    if (format == "png")
        probe_png(file, facts);
    else if (format == "jpeg" || format == "jpg")
        probe_jpeg(file, facts);
    else if (format == "webp")
        probe_webp(file, facts);
    else if (format == "gif")
        facts.color_mode = "P";
    else if (format == "bmp")
        probe_bmp(file, facts);
    else if (format == "tiff") {
        try {
            facts.color_mode = tiff_color_mode(path);
        } catch (const std::exception&) {
            // Qt read the header; its name for the layout stands.
        }
    }
    return facts;
}

std::string qt_color_mode(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return "1";
    case QImage::Format_Indexed8:
        return "P";
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return "L";
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_ARGB4444_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return "RGBA";
    default:
        return "RGB";
    }
}

bool is_drawing_format(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

// Qt's own error text, or, where it only says "Unknown error", what its
// plug-in logged about the file.
[[noreturn]] void throw_reader_error(const QImageReader& reader, const QuietImageIo& quiet)
{
    if (reader.error() == QImageReader::UnknownError && quiet.first_message())
        throw std::runtime_error(*quiet.first_message());
    if (reader.error() == QImageReader::UnknownError)
        throw std::runtime_error("The image header could not be read.");
    throw std::runtime_error(reader.errorString().toStdString());
}

// Opens `reader` on `path`, refusing vector drawings, and returns the
// format Qt picked.
QByteArray open_raster(QImageReader& reader, const std::string& path, const QuietImageIo& quiet)
{
    refuse_special_file(path);
    reader.setFileName(QString::fromStdString(path));
    reader.setAllocationLimit(QT_ALLOCATION_LIMIT_MB);
    const QByteArray format = reader.format().toLower();
    if (is_drawing_format(format))
        throw std::runtime_error("SVG drawings are not raster images; no pixel size to read.");
    if (format.isEmpty())
        throw_reader_error(reader, quiet);
    return format;
}

std::string read_whole_file(const std::string& path)
{
    ContentFile file(path);
    std::string bytes;
    char chunk[1 << 16];
    while (const std::size_t got = file.read(chunk, sizeof chunk)) {
        if (bytes.size() + got > MAX_DECODE_FILE_BYTES)
            throw std::runtime_error("Image file larger than " + std::to_string(MAX_DECODE_FILE_BYTES) +
                                     " bytes; not decoded.");
        bytes.append(chunk, got);
    }
    return bytes;
}

// Completeness checks for formats where Qt decodes a truncated file without
// complaint (GIF, BMP) or where the container states its own size.

[[noreturn]] void truncated(const std::string& what)
{
    throw std::runtime_error(what);
}

// Walks the GIF's blocks to the trailer and runs each frame's LZW stream to
// count the pixels it yields; Qt fills missing pixels with the background.
void check_gif_complete(std::string_view gif)
{
    if (gif.size() < 13)
        truncated("GIF header is truncated.");
    std::size_t at = 13;
    const unsigned flags = static_cast<unsigned char>(gif[10]);
    if (flags & 0x80)
        at += 3u * (1u << ((flags & 7) + 1));
    auto sub_blocks = [&](std::string* data) {
        while (true) {
            if (at >= gif.size())
                truncated("GIF data ends inside a block: the file is truncated.");
            const std::size_t length = static_cast<unsigned char>(gif[at++]);
            if (length == 0)
                return;
            if (at + length > gif.size())
                truncated("GIF data ends inside a block: the file is truncated.");
            if (data)
                data->append(gif.substr(at, length));
            at += length;
        }
    };
    int frames = 0;
    while (true) {
        if (at >= gif.size())
            truncated("GIF trailer missing: the file is truncated.");
        const unsigned introducer = static_cast<unsigned char>(gif[at++]);
        if (introducer == 0x3B)
            break;
        if (introducer == 0x21) {
            if (at >= gif.size())
                truncated("GIF data ends inside an extension: the file is truncated.");
            ++at;  // label
            sub_blocks(nullptr);
            continue;
        }
        if (introducer != 0x2C)
            throw std::runtime_error("GIF holds an unknown block (0x" +
                                     QByteArray::number(introducer, 16).toStdString() + ").");
        if (at + 10 > gif.size())
            truncated("GIF image descriptor is truncated.");
        const std::uint64_t width = le16(gif, at + 4), height = le16(gif, at + 6);
        const unsigned image_flags = static_cast<unsigned char>(gif[at + 8]);
        at += 9;
        if (image_flags & 0x80)
            at += 3u * (1u << ((image_flags & 7) + 1));
        if (at >= gif.size())
            truncated("GIF image data is truncated.");
        const unsigned min_code_size = static_cast<unsigned char>(gif[at++]);
        if (min_code_size < 1 || min_code_size > 11)
            throw std::runtime_error("GIF image data has an invalid LZW code size.");
        std::string data;
        sub_blocks(&data);

        // The lengths of the table's strings are all the count needs.
        const unsigned clear = 1u << min_code_size, end = clear + 1;
        std::vector<std::uint32_t> length(4096, 1);
        unsigned next = end + 1, code_size = min_code_size + 1;
        int previous = -1;
        std::uint64_t pixels = 0, bit_buffer = 0;
        unsigned bits = 0;
        std::size_t pos = 0;
        bool ended = false;
        while (!ended && pixels < width * height) {
            while (bits < code_size && pos < data.size()) {
                bit_buffer |= std::uint64_t{static_cast<unsigned char>(data[pos++])} << bits;
                bits += 8;
            }
            if (bits < code_size)
                break;
            const unsigned code = static_cast<unsigned>(bit_buffer & ((1u << code_size) - 1));
            bit_buffer >>= code_size;
            bits -= code_size;
            if (code == clear) {
                next = end + 1;
                code_size = min_code_size + 1;
                previous = -1;
                continue;
            }
            if (code == end) {
                ended = true;
                break;
            }
            if (previous < 0) {
                if (code >= clear)
                    throw std::runtime_error("GIF image data holds an invalid LZW code.");
                pixels += 1;
            } else {
                if (code > next)
                    throw std::runtime_error("GIF image data holds an invalid LZW code.");
                const std::uint32_t produced = code == next ? length[static_cast<unsigned>(previous)] + 1
                                                            : length[code];
                if (next < 4096) {
                    length[next] = length[static_cast<unsigned>(previous)] + 1;
                    ++next;
                    if (next == (1u << code_size) && code_size < 12)
                        ++code_size;
                }
                pixels += produced;
            }
            previous = static_cast<int>(code);
        }
        if (pixels < width * height)
            truncated("GIF image data ends early: " + std::to_string(pixels) + " of " +
                      std::to_string(width * height) + " pixels.");
        ++frames;
    }
    if (frames == 0)
        throw std::runtime_error("GIF holds no image.");
}

// Every pixel of an uncompressed palette bitmap must name one of the
// palette's colours; an index beyond the palette has no colour at all.
void check_bmp_palette_indices(std::string_view bmp, std::uint64_t header, std::uint64_t offset, std::uint64_t width,
                               std::uint64_t height, std::uint64_t bpp)
{
    if (bpp != 1 && bpp != 4 && bpp != 8)
        return;
    const std::uint64_t entry = header == 12 ? 3 : 4;
    const std::uint64_t palette_at = 14 + header;
    const std::uint64_t room = offset > palette_at ? (offset - palette_at) / entry : 0;
    std::uint64_t colours = header == 12 || bmp.size() < 50 ? 0 : le32(bmp, 46);
    if (colours == 0 || colours > (1u << bpp))
        colours = std::uint64_t{1} << bpp;
    colours = std::min(colours, room);
    if (colours == std::uint64_t{1} << bpp)
        return;  // every index a pixel can hold has its colour
    const std::uint64_t stride = (width * bpp + 31) / 32 * 4;
    const unsigned mask = (1u << bpp) - 1;
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint64_t row = offset + y * stride;
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint64_t bit = x * bpp;
            const unsigned byte = static_cast<unsigned char>(bmp[row + bit / 8]);
            const unsigned index = (byte >> (8 - bpp - bit % 8)) & mask;
            if (index >= colours)
                throw std::runtime_error("BMP pixel at " + std::to_string(x) + ", " + std::to_string(y) +
                                         " uses palette index " + std::to_string(index) + "; the palette has " +
                                         std::to_string(colours) + " colours.");
        }
    }
}

void check_bmp_complete(std::string_view bmp)
{
    if (bmp.size() < 30)
        truncated("BMP header is truncated.");
    const std::uint64_t offset = le32(bmp, 10), header = le32(bmp, 14);
    std::uint64_t width = 0, height = 0, bpp = 0, compression = 0, image_size = 0;
    if (header == 12) {
        width = le16(bmp, 18);
        height = le16(bmp, 20);
        bpp = le16(bmp, 24);
    } else {
        if (bmp.size() < 38)
            truncated("BMP header is truncated.");
        width = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(le32(bmp, 18))));
        height = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(le32(bmp, 22))));
        bpp = le16(bmp, 28);
        compression = le32(bmp, 30);
        image_size = le32(bmp, 34);
    }
    std::uint64_t needed = 0;
    if (compression == 0 || compression == 3 || compression == 6)
        needed = (width * bpp + 31) / 32 * 4 * height;
    else
        needed = image_size;  // run-length or embedded data: its stated size
    if (offset + needed > bmp.size())
        truncated("BMP pixel data is truncated: " + std::to_string(bmp.size() > offset ? bmp.size() - offset : 0) +
                  " of " + std::to_string(needed) + " bytes present.");
    // The file header's own size: 0 means "not given", and bytes beyond it
    // are harmless, but a file shorter than it says has lost its end.
    const std::uint64_t stated = le32(bmp, 2);
    if (stated > bmp.size())
        truncated("BMP file is shorter than its header states: " + std::to_string(bmp.size()) + " of " +
                  std::to_string(stated) + " bytes present.");
    if (bpp <= 8 && compression == 0)
        check_bmp_palette_indices(bmp, header, offset, width, height, bpp);
}

void check_webp_complete(std::string_view webp)
{
    if (webp.size() < 12)
        truncated("WebP header is truncated.");
    const std::uint64_t stated = std::uint64_t{le32(webp, 4)} + 8;
    if (stated > webp.size())
        truncated("WebP data is truncated: " + std::to_string(webp.size()) + " of " +
                  std::to_string(stated) + " bytes present.");
}

void check_ico_complete(std::string_view ico)
{
    if (ico.size() < 6)
        truncated("Icon directory is truncated.");
    const std::size_t count = le16(ico, 4);
    if (6 + 16 * count > ico.size())
        truncated("Icon directory is truncated.");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t size = le32(ico, 6 + 16 * i + 8), offset = le32(ico, 6 + 16 * i + 12);
        if (offset + size > ico.size())
            truncated("Icon image " + std::to_string(i + 1) + " lies beyond the end of the file: truncated.");
        // Qt hands a PNG entry to a libpng that prints its errors; this one
        // is quiet, and it checks the entries Qt's first read never opens.
        const std::string_view entry = ico.substr(offset, size);
        if (entry.starts_with(PNG_SIGNATURE))
            decode_png_data(entry, MAX_DECODE_PIXELS, true);
    }
}

// The first icon entry when it is a PNG: the one Qt's reader decodes first.
std::string_view first_png_icon_entry(std::string_view ico)
{
    if (ico.size() < 22 || le16(ico, 0) != 0 || le16(ico, 4) == 0)
        return {};
    const std::uint64_t size = le32(ico, 14), offset = le32(ico, 18);
    if (offset + size > ico.size())
        return {};
    const std::string_view entry = ico.substr(offset, size);
    return entry.starts_with(PNG_SIGNATURE) ? entry : std::string_view{};
}

// By the format Qt detected from the content, so a check never judges a
// file of another format that happens to share a few leading bytes.
void check_complete(const QByteArray& format, std::string_view bytes)
{
    if (format == "gif")
        check_gif_complete(bytes);
    else if (format == "bmp")
        check_bmp_complete(bytes);
    else if (format == "webp")
        check_webp_complete(bytes);
    else if (format == "ico" || format == "cur")
        check_ico_complete(bytes);
}

void decode_with_qt_strictly(const std::string& bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QuietImageIo quiet;
    QImageReader reader(&buffer);
    reader.setAllocationLimit(QT_ALLOCATION_LIMIT_MB);
    const QByteArray format = reader.format().toLower();
    if (is_drawing_format(format))
        throw std::runtime_error("SVG drawings are not raster images; no pixels to decode.");
    const QSize size = reader.size();
    if (size.isValid() &&
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) > MAX_DECODE_PIXELS)
        throw std::runtime_error("Image of " + std::to_string(size.width()) + " x " +
                                 std::to_string(size.height()) + " pixels exceeds the decoding limit of " +
                                 std::to_string(MAX_DECODE_PIXELS) + " pixels.");
    check_complete(format, bytes);
    const QImage image = reader.read();
    if (image.isNull())
        throw_reader_error(reader, quiet);
    if (quiet.first_message())
        throw std::runtime_error(*quiet.first_message());
}

// The first bytes of the file, fewer when it is shorter.
std::string file_signature(const std::string& path)
{
    char head[8] = {};
    ContentFile file(path);
    const std::size_t got = file.read_full(head, sizeof head);
    return std::string(head, got);
}

bool is_tiff_signature(std::string_view signature)
{
    return signature.starts_with("II*\0"sv) || signature.starts_with("MM\0*"sv) ||
           signature.starts_with("II+\0"sv) || signature.starts_with("MM\0+"sv);
}

}  // namespace

ImageHeader read_image_header(const std::string& path)
{
    QuietImageIo quiet;
    QImageReader reader;
    const QByteArray format = open_raster(reader, path, quiet);
    if (format == "png")
        check_png_header(path);
    QSize size = reader.size();
    // Qt's BMP plug-in passes a top-down bitmap's height on as it is stored,
    // negative, though it reads the rows fine.
    if (format == "bmp" && size.width() > 0 && size.height() < 0)
        size.setHeight(-size.height());
    if (!size.isValid())
        throw_reader_error(reader, quiet);

    ImageHeader header;
    header.width = size.width();
    header.height = size.height();
    header.format = format.toUpper().toStdString();
    HeaderFacts facts = probe_header(path, format);
    header.color_mode = facts.color_mode.empty() ? qt_color_mode(reader.imageFormat()) : facts.color_mode;
    header.info = std::move(facts.info);

    if (reader.supportsAnimation() || reader.imageCount() > 1) {
        ImageInfoEntry entry{"FrameCount", {}};
        entry.value.kind = ImageInfoValue::Kind::integer;
        entry.value.integer = reader.imageCount();
        header.info.push_back(std::move(entry));
    }
    for (const QString& key : reader.textKeys())
        header.info.push_back(text_entry(key.toStdString(), reader.text(key).toStdString()));
    return header;
}

void verify_image_structure(const std::string& path) { read_image_header(path); }

std::string decode_image_strictly(const std::string& path)
{
    const std::string signature = file_signature(path);
    if (signature.starts_with(PNG_SIGNATURE)) {
        decode_png_strictly(path, MAX_DECODE_PIXELS);
        return {};
    }
    if (signature.starts_with("\xFF\xD8\xFF"))
        return decode_jpeg_strictly(path, MAX_DECODE_PIXELS);
    if (is_tiff_signature(signature)) {
        decode_tiff_strictly(path, MAX_DECODE_PIXELS);
        return {};
    }
    decode_with_qt_strictly(read_whole_file(path));
    return {};
}

QImage read_preview_image(const std::string& path)
{
    refuse_special_file(path);
    const std::string signature = file_signature(path);
    QImage image;
    if (signature.starts_with(PNG_SIGNATURE)) {
        decode_png_rgba8(path, MAX_DECODE_PIXELS, [&](int width, int height) {
            image = QImage(width, height, QImage::Format_RGBA8888);
            if (image.isNull())
                throw std::runtime_error("No memory for the image.");
            return RgbaRows{image.bits(), static_cast<std::size_t>(image.bytesPerLine())};
        });
        return image;
    }
    if (signature.starts_with("\0\0\1\0"sv) || signature.starts_with("\0\0\2\0"sv)) {
        // An icon whose first entry is a PNG that libpng rejects gives Qt
        // no image either; finding that out quietly spares the console.
        const std::string ico = read_whole_file(path);
        if (const std::string_view entry = first_png_icon_entry(ico); !entry.empty())
            decode_png_data(entry, MAX_DECODE_PIXELS, false);
    }
    {
        QuietImageIo quiet;
        // The format is told from the content, the name only as a hint; an
        // animation gives its first frame.
        QImageReader reader(QFile::decodeName(QByteArray::fromStdString(path)));
        reader.setAllocationLimit(QT_ALLOCATION_LIMIT_MB);
        image = reader.read();
    }
    if (image.isNull() && is_tiff_signature(signature)) {
        // Layouts Qt's TIFF plug-in turns down (32-bit samples).
        read_tiff_rgba8(path, MAX_DECODE_PIXELS, [&](int width, int height) {
            image = QImage(width, height, QImage::Format_RGBA8888);
            if (image.isNull())
                throw std::runtime_error("No memory for the image.");
            return RgbaRows{image.bits(), static_cast<std::size_t>(image.bytesPerLine())};
        });
    }
    return image;
}

}  // namespace tavrel
