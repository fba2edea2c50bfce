#include "formats/media/media_check.h"

#include "core/content_file.h"
#include "formats/media/media_evidence.h"
#include "readers/media_decoder.h"
#include "readers/media_info.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tavrel {
namespace {

// The label names what a player would show: a file with any video stream is
// "Audio+Video" (also when its sound is missing); everything else, plain
// sound or subtitles only, is "Audio".
std::string verified_text(bool has_video)
{
    return std::string(has_video ? "Audio+Video" : "Audio") + " streams verified. Container atoms healthy.";
}

DecodedStreams decode(FileContext& file)
{
    return decode_media_streams(
        file.path(), [&](double done, double total) { file.report_progress(done, total, "seconds"); },
        file.content_tap());
}

// Without MediaInfo's tracks, which it crashed or stalled reading, the
// decoder alone judges the file: its demuxer finds the streams and every one
// is decoded to its end. The verdict says what was left out.
CheckOutcome check_by_decoding_alone(FileContext& file, const std::string& failure)
{
    const DecodedStreams decoded = decode(file);
    if (decoded.audio + decoded.video == 0)
        throw std::runtime_error("No valid media streams found.");
    CheckOutcome outcome = healthy(verified_text(decoded.video > 0));
    outcome.warning = failure + "; the streams were checked by decoding alone.";
    outcome.evidence = media_evidence(decoded);
    return outcome;
}

// The EBML header and the Segment's own ID and size lie in the first bytes.
constexpr std::size_t MATROSKA_HEAD_BYTES = 4096;

// One EBML variable-length number at `at`: its value and its length in
// bytes, or nothing when the bytes hold none. `unknown` is set when every
// value bit is one, the mark of a size left open.
struct EbmlNumber {
    std::uint64_t value = 0;
    std::size_t length = 0;
    bool unknown = false;
};

std::optional<EbmlNumber> ebml_number(const std::array<char, MATROSKA_HEAD_BYTES>& bytes, std::size_t size,
                                      std::size_t at, bool keep_marker)
{
    if (at >= size)
        return std::nullopt;
    const auto first = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 1;
    while (length <= 8 && (first & (0x80u >> (length - 1))) == 0)
        ++length;
    if (length > 8 || at + length > size)
        return std::nullopt;
    const unsigned value_bits = (0x80u >> (length - 1)) - 1;
    EbmlNumber number{keep_marker ? first : first & value_bits, length, (first & value_bits) == value_bits};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        number.value = number.value << 8 | byte;
        number.unknown = number.unknown && byte == 0xFF;
    }
    return number;
}

// A Matroska or WebM file written as it was recorded (a live stream, a
// browser's recorder, ffmpeg writing into a pipe) leaves the Segment's size
// open, and MediaInfo takes every such file for truncated although it
// declares no length to fall short of. There the decoder judges alone: the
// demuxer reports an element that the end of the file cuts off.
bool matroska_segment_size_is_open(const std::string& path)
{
    ContentFile file(path);
    std::array<char, MATROSKA_HEAD_BYTES> bytes{};
    const std::size_t size = file.read_full(bytes.data(), bytes.size());
    constexpr std::uint64_t EBML_HEADER = 0x1A45DFA3;
    constexpr std::uint64_t SEGMENT = 0x18538067;
    const auto header_id = ebml_number(bytes, size, 0, true);
    if (!header_id || header_id->value != EBML_HEADER)
        return false;
    const auto header_size = ebml_number(bytes, size, header_id->length, false);
    if (!header_size || header_size->unknown || header_size->value >= size)
        return false;
    const std::size_t segment_at = header_id->length + header_size->length + header_size->value;
    const auto segment_id = ebml_number(bytes, size, segment_at, true);
    if (!segment_id || segment_id->value != SEGMENT)
        return false;
    const auto segment_size = ebml_number(bytes, size, segment_at + segment_id->length, false);
    return segment_size && segment_size->unknown;
}

bool matroska_format(const MediaTrack& general)
{
    const std::string_view format = general.field("Format");
    return format == "Matroska" || format == "WebM";
}

}  // namespace

CheckOutcome check_media(FileContext& file)
{
    if (const std::string* failure = file.left_out(MEDIAINFO_LIBRARY))
        return check_by_decoding_alone(file, *failure);
    const std::vector<MediaTrack>& tracks = media_tracks(file);
    // The general track is always there; without a second one no stream
    // was found.
    if (tracks.size() < 2)
        throw std::runtime_error("No valid media streams found.");
    // Streams found in a file cut short are no healthy container: MediaInfo
    // compares the sizes its headers declare with the bytes that are there.
    if (tracks.front().field("IsTruncated") == "Yes" &&
        !(matroska_format(tracks.front()) && matroska_segment_size_is_open(file.path())))
        throw std::runtime_error("Media data is truncated: the container declares more than the file holds.");
    // Headers can be intact around damaged frames: every audio and video
    // stream is decoded to its end, and the first error the demuxer or a
    // decoder reports, a failed frame checksum included, is the verdict.
    const DecodedStreams decoded = decode(file);
    const bool has_video = std::any_of(tracks.begin(), tracks.end(),
                                       [](const MediaTrack& track) { return track.kind == "Video"; });
    CheckOutcome outcome = healthy(verified_text(has_video));
    outcome.evidence = media_evidence(decoded);
    return outcome;
}

}  // namespace tavrel
