#include "formats/tar/tar_evidence.h"

#include "core/content_file.h"
#include "readers/compressed_stream.h"

#include <array>

namespace tavrel {
namespace {

// The checksum an xz stream's header declares: its flags' low nibble.
std::string_view xz_check_name(unsigned char flags)
{
    switch (flags & 0x0F) {
    case 0x00: return {};
    case 0x01: return "CRC-32";
    case 0x04: return "CRC-64";
    case 0x0A: return "SHA-256";
    default: return "integrity check";
    }
}

// A zstd frame's descriptor follows its magic number; bit 2 says whether
// the frame ends in a checksum of its content.
bool zstd_frame_has_checksum(unsigned char descriptor) { return (descriptor & 0x04) != 0; }

}  // namespace

// The walk decompresses the whole stream and the decompressor compares
// every checksum the stream carries, so what was proved is what the
// compression format stores. A plain archive's member data is skipped:
// only its headers, each with its own sum, were read.
Evidence tar_evidence(const std::string& path, std::uint64_t members)
{
    ContentFile file(path);
    std::array<unsigned char, 8> head{};
    const std::size_t got = file.read_full(reinterpret_cast<char*>(head.data()), head.size());
    std::string coverage = share_text(members, members, "members read");
    switch (codec_of_magic({head.data(), got})) {
    case Codec::gzip:
        return evidence(EvidenceLevel::checksums, "CRC-32 of the whole gzip stream", std::move(coverage));
    case Codec::bzip2:
        return evidence(EvidenceLevel::checksums, "CRC-32 of every bzip2 block and of the stream",
                        std::move(coverage));
    case Codec::xz:
        if (got < 8 || xz_check_name(head[7]).empty())
            return evidence(EvidenceLevel::decoded, "the xz stream decompressed; it stores no checksum",
                            std::move(coverage));
        return evidence(EvidenceLevel::checksums, std::string(xz_check_name(head[7])) + " of the xz stream",
                        std::move(coverage));
    case Codec::zstd:
        if (got < 5 || !zstd_frame_has_checksum(head[4]))
            return evidence(EvidenceLevel::decoded, "the zstd stream decompressed; it stores no checksum",
                            std::move(coverage));
        return evidence(EvidenceLevel::checksums, "XXH64 checksum of the zstd content", std::move(coverage));
    default:
        return evidence(EvidenceLevel::structure,
                        "every member header and its checksum read; member data carries no checksum",
                        std::move(coverage));
    }
}

}  // namespace tavrel
