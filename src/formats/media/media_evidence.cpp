/*
 * Grades how much a successful decode proves about a media file. Each decoded stream gets a level
 * from its own checksums or those of the container, and the weakest stream sets the level for the
 * file. Streams without a decoder, or no decoded stream at all, limit the result to partial. The
 * text beside the level names the proofs found and how much was decoded.
 */
#include "formats/media/media_evidence.h"

#include "core/join.h"
#include "core/number_text.h"

#include <algorithm>
#include <vector>

namespace tavrel {
namespace {

// A checksum over the container's bytes covers every packet in it, raw
// samples included.
bool container_checksummed(const DecodedStreams& decoded)
{
    // Elements count only if all carry a CRC, and the test for more than zero keeps 0 == 0 from
    // passing for a container without any.
    return decoded.page_crcs || (decoded.elements > 0 && decoded.crc_elements == decoded.elements) ||
           decoded.data_md5_matched;
}

// Every FLAC frame ends in a CRC-16 of itself, which the decoder compares,
// in whatever container the frames travel.
bool frame_checksummed(const DecodedStream& stream) { return stream.codec == "flac"; }

// Checksums are tested first, so raw samples in a fully covered container still rank as checksums;
// only uncovered ones fall to structure.
EvidenceLevel stream_level(const DecodedStream& stream, bool container_covered)
{
    if (stream.md5_matched || frame_checksummed(stream) || container_covered)
        return EvidenceLevel::checksums;
    return stream.raw ? EvidenceLevel::structure : EvidenceLevel::decoded;
}

std::string media_coverage(const DecodedStreams& decoded)
{
    // Summed over audio and video alike: 100 and 250 frames are reported as 350.
    std::uint64_t frames = 0;
    for (const DecodedStream& stream : decoded.streams)
        frames += stream.frames;
    std::string text = seconds_share_text(decoded.seconds, decoded.duration) + ", " +
                       count_text(frames, "frame", "frames");
    if (decoded.undecodable > 0)
        text += "; " + count_text(decoded.undecodable, "stream", "streams") + " without a decoder left out";
    return text;
}

std::vector<std::string> checksum_proofs(const DecodedStreams& decoded)
{
    std::vector<std::string> proofs;
    if (decoded.page_crcs)
        proofs.emplace_back("CRC-32 of every Ogg page");
    // Partial cover is listed too, as in "CRC-32 of 3 of 5", though container_checksummed does not
    // accept it.
    if (decoded.crc_elements > 0)
        proofs.emplace_back(decoded.crc_elements == decoded.elements
                                ? "CRC-32 of every top-level Matroska element"
                                : "CRC-32 of " + group_thousands(decoded.crc_elements) + " of " +
                                      group_thousands(decoded.elements) + " top-level Matroska elements");
    if (decoded.data_md5_matched)
        proofs.emplace_back("MD5 of the audio data matches its 'MD5 ' chunk");
    if (std::any_of(decoded.streams.begin(), decoded.streams.end(), frame_checksummed))
        proofs.emplace_back("CRC-16 of every FLAC frame");
    if (std::any_of(decoded.streams.begin(), decoded.streams.end(),
                    [](const DecodedStream& stream) { return stream.md5_matched; }))
        proofs.emplace_back("MD5 of the decoded FLAC samples matches the one stored");
    return proofs;
}

}  // namespace

Evidence media_evidence(const DecodedStreams& decoded)
{
    std::string coverage = media_coverage(decoded);
    // Must come before the loop: with no streams, `weakest` would stay at its strongest value.
    if (decoded.streams.empty())
        return evidence(EvidenceLevel::partial, "no stream could be decoded", std::move(coverage));
    EvidenceLevel weakest = EvidenceLevel::checksums;
    // std::max finds the weakest only while EvidenceLevel puts weaker levels after stronger ones.
    // A FLAC track beside an uncovered, compressed video without checksums thus yields the video's
    // level.
    for (const DecodedStream& stream : decoded.streams)
        weakest = std::max(weakest, stream_level(stream, container_checksummed(decoded)));
    if (decoded.undecodable > 0)
        return evidence(EvidenceLevel::partial, "the streams with a decoder were decoded; the others were not read",
                        std::move(coverage));
    const std::vector<std::string> proofs = checksum_proofs(decoded);
    switch (weakest) {
    case EvidenceLevel::checksums:
        // The list cannot be empty here: each condition that earns a stream this level also adds a
        // proof.
        return evidence(weakest, join(proofs, "; "), std::move(coverage));
    case EvidenceLevel::structure: {
        std::string detail = "PCM samples and raw pixels carry no redundancy, so damage to them cannot be seen";
        return evidence(weakest, std::move(detail), std::move(coverage));
    }
    default: {
        // Proofs can exist at this level, since one stream may be checksummed while another is
        // not; the text then names both.
        std::string detail = "every frame decoded without an error; the streams store no checksum";
        if (!proofs.empty())
            detail = "every frame decoded without an error; " + join(proofs, "; ") + ", the other streams store no checksum";
        return evidence(weakest, std::move(detail), std::move(coverage));
    }
    }
}

}  // namespace tavrel
