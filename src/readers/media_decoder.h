#pragma once

#include <functional>
#include <string>

namespace tavrel {

// Seconds of media decoded so far and the file's duration (0 when unknown).
using DecodeProgress = std::function<void(double done, double total)>;

// How many streams of each kind were decoded to their end.
struct DecodedStreams {
    unsigned audio = 0;
    unsigned video = 0;
};

// Decodes every audio and video stream of the file to its end with
// libavformat and libavcodec, the way `ffmpeg -xerror -f null` does: strict
// error detection, frame CRCs checked where the format has them, and the
// decoded samples of a FLAC stream compared with the MD5 its STREAMINFO
// holds. Throws on the first demuxer or decoder error with the library's own
// message and where it happened: "Video stream 0: invalid NAL unit size at
// 00:00:03.20". Only regular files are read, through the descriptor opened
// here; the library opens no path or URL itself. Memory is bounded by the
// limits in media_decoder.cpp (pixels per frame, samples per frame, packet
// size). Streams without a decoder here, and subtitle, data and attachment
// streams, are not decoded. libav lives in the media decoder module
// (libtavrel-media-decoder.so), loaded by the first call; when it cannot be
// loaded this throws with the loader's message.
DecodedStreams decode_media_streams(const std::string& path, const DecodeProgress& progress = nullptr);

}  // namespace tavrel
