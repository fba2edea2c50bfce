#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrel {

class ContentTap;

// Seconds of media decoded so far and the file's duration (0 when unknown).
using DecodeProgress = std::function<void(double done, double total)>;

// What decoding one stream to its end proved.
struct DecodedStream {
    bool audio = false;
    std::string codec;  // libavcodec's short name: "flac", "pcm_s16le", "h264"
    // Raw samples or pixels (PCM, raw video): every byte value decodes, so
    // damage to them cannot show.
    bool raw = false;
    std::uint64_t frames = 0;  // decoded frames
    // The decoded samples matched the MD5 in FLAC's STREAMINFO.
    bool md5_matched = false;
};

// How many streams of each kind were decoded to their end, and what that
// covered.
struct DecodedStreams {
    unsigned audio = 0;
    unsigned video = 0;
    std::vector<DecodedStream> streams;
    // Audio and video streams left out for want of a decoder.
    unsigned undecodable = 0;
    double seconds = 0;   // the longest stream's decoded span
    double duration = 0;  // the container's duration; 0 when unknown
    std::string container;  // libavformat's name: "ogg", "wav", "mov,mp4,m4a,3gp,3g2,mj2"
    // Every Ogg page's CRC was compared by the demuxer.
    bool page_crcs = false;
    // Matroska's top-level elements (Void filler aside) and how many of them
    // carried a CRC-32 element that matched their content.
    std::uint64_t elements = 0;
    std::uint64_t crc_elements = 0;
    // A WAV's 'MD5 ' chunk matched the MD5 of its data chunk.
    bool data_md5_matched = false;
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
// streams, are not decoded. Where the container stores its own checksums
// that libavformat does not compare (Matroska's CRC-32 elements, a WAV's
// 'MD5 ' chunk), they are compared here after the decoding, and a mismatch
// throws like a decoding error. libav lives in the media decoder module
// (libtavrel-media-decoder.so), loaded by the first call; when it cannot be
// loaded this throws with the loader's message. The bytes read are offered to
// `tap` (see FileContext::content_tap).
DecodedStreams decode_media_streams(const std::string& path, const DecodeProgress& progress = nullptr,
                                    ContentTap* tap = nullptr);

}  // namespace tavrel
