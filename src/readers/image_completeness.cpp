#include "readers/image_completeness.h"

#include "readers/image_reader.h"
#include "readers/strict_image_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {

namespace {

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
    if (compression == 0 || compression == 3 || compression == 6) {
        const std::uint64_t stride = (width * bpp + 31) / 32 * 4;
        // Width and height come from the file: rows that no file could hold
        // are said so before their product wraps around.
        if (height != 0 && stride > (std::numeric_limits<std::uint64_t>::max() - offset) / height)
            truncated("BMP pixel data is truncated: " + std::to_string(height) + " rows of " +
                      std::to_string(stride) + " bytes declared.");
        needed = stride * height;
    }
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

}  // namespace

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
void check_image_complete(const QByteArray& format, std::string_view bytes)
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

}  // namespace tavrel
