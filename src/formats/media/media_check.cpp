#include "formats/media/media_check.h"

#include "readers/media_decoder.h"
#include "readers/media_info.h"

#include <algorithm>
#include <stdexcept>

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
    return decode_media_streams(file.path(), [&](double done, double total) {
        file.report_progress(done, total, "seconds");
    });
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
    return outcome;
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
    if (tracks.front().field("IsTruncated") == "Yes")
        throw std::runtime_error("Media data is truncated: the container declares more than the file holds.");
    // Headers can be intact around damaged frames: every audio and video
    // stream is decoded to its end, and the first error the demuxer or a
    // decoder reports, a failed frame checksum included, is the verdict.
    decode(file);
    const bool has_video = std::any_of(tracks.begin(), tracks.end(),
                                       [](const MediaTrack& track) { return track.kind == "Video"; });
    return healthy(verified_text(has_video));
}

}  // namespace tavrel
