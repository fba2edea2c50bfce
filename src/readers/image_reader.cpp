#include "readers/image_reader.h"

#include "core/content_file.h"
#include "readers/image_completeness.h"
#include "readers/library_module.h"
#include "readers/modules/image_module.h"
#include "readers/strict_image_decoder.h"
#include "readers/tiff_decoder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

namespace tavrel {

namespace {

using namespace std::string_view_literals;

// Largest file the strict decoders take into memory whole.
constexpr std::uint64_t MAX_DECODE_FILE_BYTES = std::uint64_t{1} << 30;

// Loaded by the first image. Qt's TIFF plug-in leaves libtiff's console
// handlers in place, and it shares libtiff with this library's own reader.
const ImageModule& image_module()
{
    return module_table<ImageModule>(IMAGE_MODULE_FILE, IMAGE_MODULE_ENTRY, silence_libtiff);
}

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

// libpng, as Qt and the strict decoder drive it, allocates each chunk before
// the image data at the length the chunk claims, before reading it: ninety
// bytes claiming a text chunk of 2 GiB cost 2 GiB. Such a chunk cannot be
// complete, so the file is refused before libpng sees it.
void refuse_png_chunk_past_end(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return;  // Qt reports what is wrong with the file
    const qint64 size = file.size();
    qint64 at = 8;
    for (int chunks = 0; chunks < 1000; ++chunks) {
        const QByteArray head = bytes_at(file, at, 8);
        if (head.size() < 8 || head.mid(4, 4) == "IDAT" || head.mid(4, 4) == "IEND")
            return;
        const std::uint32_t length = be32(head, 0);
        if (qint64{length} > size - at - 12)
            throw std::runtime_error("A PNG chunk before the image data claims " + std::to_string(length) +
                                     " bytes, more than the file holds.");
        at += qint64{length} + 12;
    }
}

std::string read_whole_file(const std::string& path, ContentTap* tap = nullptr)
{
    ContentFile file(path, tap);
    std::string bytes;
    // Room for the whole file at once, so a large image is never copied
    // while the string grows; a file past the limit is refused below anyway.
    struct stat status {};
    if (::fstat(file.descriptor(), &status) == 0 && status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), MAX_DECODE_FILE_BYTES)));
    char chunk[1 << 16];
    while (const std::size_t got = file.read(chunk, sizeof chunk)) {
        if (bytes.size() + got > MAX_DECODE_FILE_BYTES)
            throw std::runtime_error("Image file larger than " + std::to_string(MAX_DECODE_FILE_BYTES) +
                                     " bytes; not decoded.");
        bytes.append(chunk, got);
    }
    return bytes;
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
    refuse_special_file(path);
    std::string format;
    ImageHeader header = image_module().read_header(path, [&](const std::string& detected) {
        format = detected;
        if (format == "png") {
            refuse_png_chunk_past_end(path);
            check_png_header(path);
        }
    });
    HeaderFacts facts = probe_header(path, QByteArray::fromStdString(format));
    if (!facts.color_mode.empty())
        header.color_mode = std::move(facts.color_mode);
    // The header's own entries first, then Qt's frame count and text entries.
    facts.info.insert(facts.info.end(), std::make_move_iterator(header.info.begin()),
                      std::make_move_iterator(header.info.end()));
    header.info = std::move(facts.info);
    return header;
}

void verify_image_structure(const std::string& path) { read_image_header(path); }

std::string decode_image_strictly(const std::string& path, ContentTap* tap)
{
    const std::string signature = file_signature(path);
    if (signature.starts_with(PNG_SIGNATURE)) {
        refuse_png_chunk_past_end(path);
        decode_png_strictly(path, MAX_DECODE_PIXELS, tap);
        return {};
    }
    if (signature.starts_with("\xFF\xD8\xFF"))
        return decode_jpeg_strictly(path, MAX_DECODE_PIXELS, tap);
    if (is_tiff_signature(signature)) {
        decode_tiff_strictly(path, MAX_DECODE_PIXELS, tap);
        return {};
    }
    const std::string bytes = read_whole_file(path, tap);
    image_module().decode_strictly(bytes, [&](const std::string& format) {
        check_image_complete(QByteArray::fromStdString(format), bytes);
    });
    return {};
}

std::optional<PreviewImage> read_preview_image(const std::string& path, int box_width, int box_height,
                                               bool encode_png)
{
    refuse_special_file(path);
    const std::string signature = file_signature(path);
    const ImageModule& qt = image_module();
    if (signature.starts_with(PNG_SIGNATURE)) {
        refuse_png_chunk_past_end(path);
        return qt.fit_rgba([&](const auto& prepare) { decode_png_rgba8(path, MAX_DECODE_PIXELS, prepare); },
                           box_width, box_height, encode_png);
    }
    if (signature.starts_with("\0\0\1\0"sv) || signature.starts_with("\0\0\2\0"sv)) {
        // An icon whose first entry is a PNG that libpng rejects gives Qt
        // no image either; finding that out quietly spares the console.
        const std::string ico = read_whole_file(path);
        if (const std::string_view entry = first_png_icon_entry(ico); !entry.empty())
            decode_png_data(entry, MAX_DECODE_PIXELS, false);
    }
    std::optional<PreviewImage> image = qt.fit_read_by_qt(path, box_width, box_height, encode_png);
    if (!image && is_tiff_signature(signature)) {
        // Layouts Qt's TIFF plug-in turns down (32-bit samples).
        image = qt.fit_rgba([&](const auto& prepare) { read_tiff_rgba8(path, MAX_DECODE_PIXELS, prepare); },
                            box_width, box_height, encode_png);
    }
    return image;
}

std::optional<PreviewImage> fit_decoded_preview(
    const std::function<void(const std::function<RgbaRows(int width, int height)>& prepare)>& decode,
    int box_width, int box_height, bool encode_png)
{
    return image_module().fit_rgba(decode, box_width, box_height, encode_png);
}

void load_image_module()
{
    image_module();
}

}  // namespace tavrel
