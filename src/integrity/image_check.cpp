#include "integrity/image_check.h"

#include "core/content_file.h"
#include "readers/image_reader.h"

#include <array>
#include <cstdint>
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

// The Compression tag (259) of the first image: 1 stores the pixels as they
// are. Nothing when the directory cannot be read here (the decoder, which
// succeeded, read it its own way).
std::optional<std::uint32_t> tiff_compression(const ContentFile& file, const unsigned char* head)
{
    const bool big = head[0] == 'M';
    const auto directory = static_cast<off_t>(in_order(head + 4, 4, big));
    std::array<unsigned char, 2> count_bytes{};
    if (::pread(file.descriptor(), count_bytes.data(), 2, directory) != 2)
        return std::nullopt;
    const std::uint32_t count = in_order(count_bytes.data(), 2, big);
    for (std::uint32_t i = 0; i < count && i < 4096; ++i) {
        std::array<unsigned char, 12> entry{};
        if (::pread(file.descriptor(), entry.data(), 12, directory + 2 + 12 * static_cast<off_t>(i)) != 12)
            return std::nullopt;
        if (in_order(entry.data(), 2, big) == 259)
            return in_order(entry.data() + 8, 2, big);
    }
    return 1;  // the tag's default
}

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
        if (tiff_compression(file, head.data()) == 1u)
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

}  // namespace

CheckOutcome check_image(FileContext& file)
{
    const std::string& path = file.path();
    // The header read is the one the metadata block makes of the same file:
    // when it ran first, its result (or its failure) is taken as it is.
    file.shared<ImageHeader>([&] { return read_image_header(path); });
    CheckOutcome outcome = healthy("Image headers and pixel payload decompressed OK.");
    outcome.warning = decode_image_strictly(path);
    outcome.evidence = image_evidence(path);
    return outcome;
}

}  // namespace tavrel
