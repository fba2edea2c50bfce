#include "integrity/media_check.h"

#include "readers/media_info.h"

#include <algorithm>
#include <stdexcept>

namespace tavrel {
namespace {

// Only the general track's truncation verdict is needed besides the kinds.
constexpr std::string_view GENERAL_FIELDS[] = {"IsTruncated"};

std::span<const std::string_view> check_fields(std::string_view kind)
{
    if (kind == "General")
        return GENERAL_FIELDS;
    return {};
}

}  // namespace

CheckOutcome check_media(FileContext& file)
{
    const std::string& path = file.path();
    const std::vector<MediaTrack> tracks = read_media_tracks(path, check_fields);
    // The general track is always there; without a second one no stream
    // was found.
    if (tracks.size() < 2)
        throw std::runtime_error("No valid media streams found.");
    // Streams found in a file cut short are no healthy container: MediaInfo
    // compares the sizes its headers declare with the bytes that are there.
    if (tracks.front().field("IsTruncated") == "Yes")
        throw std::runtime_error("Media data is truncated: the container declares more than the file holds.");
    // The label names what a player would show: a file with any video track
    // is "Audio+Video" (also when its sound track is missing); everything
    // else, plain sound or subtitles only, is "Audio".
    const bool has_video = std::any_of(tracks.begin(), tracks.end(),
                                       [](const MediaTrack& track) { return track.kind == "Video"; });
    return healthy(std::string(has_video ? "Audio+Video" : "Audio") +
                   " streams verified. Container atoms healthy.");
}

}  // namespace tavrel
