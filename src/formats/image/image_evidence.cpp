#include "formats/image/image_evidence.h"

#include "core/content_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace tavrel {
namespace {

std::uint32_t little_endian(const unsigned char* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

std::uint32_t in_order(const unsigned char* bytes, std::size_t count, bool big_endian)
{
    if (!big_endian)
        return little_endian(bytes, count);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Pages and directory entries looked at, at most: as many pages as the
// decoder accepts.
constexpr std::uint32_t MAX_TIFF_PAGES = 10000;
constexpr std::uint32_t MAX_TIFF_ENTRIES = 4096;

// Whether any page stores its pixels as they are (Compression, tag 259, is
// 1 or absent). A directory that cannot be read here counts as such a page:
// the verdict must not claim more for it.
bool tiff_has_uncompressed_page(const ContentFile& file, const unsigned char* head)
{
    const bool big = head[0] == 'M';
    auto directory = static_cast<off_t>(in_order(head + 4, 4, big));
    for (std::uint32_t page = 0; directory != 0 && page < MAX_TIFF_PAGES; ++page) {
        std::array<unsigned char, 2> count_bytes{};
        if (::pread(file.descriptor(), count_bytes.data(), 2, directory) != 2)
            return true;
        const std::uint32_t count = std::min(in_order(count_bytes.data(), 2, big), MAX_TIFF_ENTRIES);
        std::uint32_t compression = 1;  // the tag's default
        for (std::uint32_t i = 0; i < count; ++i) {
            std::array<unsigned char, 12> entry{};
            if (::pread(file.descriptor(), entry.data(), 12, directory + 2 + 12 * static_cast<off_t>(i)) != 12)
                return true;
            if (in_order(entry.data(), 2, big) == 259)
                compression = in_order(entry.data() + 8, 2, big);
        }
        if (compression == 1)
            return true;
        std::array<unsigned char, 4> next{};
        if (::pread(file.descriptor(), next.data(), 4, directory + 2 + 12 * static_cast<off_t>(count)) != 4)
            return true;
        directory = static_cast<off_t>(in_order(next.data(), 4, big));
    }
    return false;
}

}  // namespace

// What a successful decode proved depends on how the format stores pixels:
// only PNG checksums them; a compressed stream breaks where its bits are
// damaged; raw pixels read back whatever their bytes hold.
Evidence image_evidence(const std::string& path)
{
    ContentFile file(path);
    std::array<unsigned char, 34> head{};
    const std::size_t got = file.read_full(reinterpret_cast<char*>(head.data()), head.size());
    const std::string_view start(reinterpret_cast<const char*>(head.data()), got);
    const auto decoded = [](std::string detail) { return evidence(EvidenceLevel::decoded, std::move(detail)); };
    const auto raw = [](std::string detail) { return evidence(EvidenceLevel::structure, std::move(detail)); };
    if (start.starts_with("\x89PNG\r\n\x1a\n"))
        return evidence(EvidenceLevel::checksums,
                        "CRC-32 of every chunk and the zlib checksum of the pixel data (PNG)");
    if (start.starts_with("\xFF\xD8\xFF"))
        return decoded("every scan decoded strictly; JPEG stores no checksum");
    if (got >= 8 && (start.starts_with("II*") || start.starts_with("MM\0*"))) {
        if (tiff_has_uncompressed_page(file, head.data()))
            return raw("the pixels are stored uncompressed and carry no redundancy, so damage to them cannot be "
                       "seen (TIFF)");
        return decoded("every strip or tile decoded strictly; TIFF stores no checksum");
    }
    if (got >= 34 && start.starts_with("BM")) {
        const std::uint32_t compression = little_endian(head.data() + 30, 4);
        if (compression == 1 || compression == 2)
            return decoded("run-length coded pixels decoded; BMP stores no checksum");
        return raw("the pixels are stored uncompressed and carry no redundancy, so damage to them cannot be seen "
                   "(BMP)");
    }
    if (start.starts_with("GIF8"))
        return decoded("the LZW pixel data decoded; GIF stores no checksum");
    if (got >= 12 && start.starts_with("RIFF") && start.substr(8, 4) == "WEBP")
        return decoded("the pixel data decoded; WebP stores no checksum");
    return raw("headers read and the image decoded; most icons store uncompressed pixels, so damage to them "
               "cannot be seen");
}

}  // namespace tavrel
