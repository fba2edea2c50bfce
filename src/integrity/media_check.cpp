#include "integrity/media_check.h"

#include "readers/media_decoder.h"
#include "readers/media_info.h"

#include <algorithm>
#include <stdexcept>

namespace tavrel {

CheckOutcome check_media(FileContext& file)
{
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
    decode_media_streams(file.path(), [&](double done, double total) {
        file.report_progress(done, total, "seconds");
    });
    // The label names what a player would show: a file with any video track
    // is "Audio+Video" (also when its sound track is missing); everything
    // else, plain sound or subtitles only, is "Audio".
    const bool has_video = std::any_of(tracks.begin(), tracks.end(),
                                       [](const MediaTrack& track) { return track.kind == "Video"; });
    return healthy(std::string(has_video ? "Audio+Video" : "Audio") +
                   " streams verified. Container atoms healthy.");
}

}  // namespace tavrel
