#pragma once

#include "readers/media_decoder.h"

// What the media decoder module, libtavrel-media-decoder.so, offers the
// readers library. libavformat alone brings over a hundred shared objects
// (network, disc and archive protocols), so only a file that is decoded
// pays for loading it.

namespace tavrel {

struct MediaDecoderModule {
    DecodedStreams (*decode_media_streams)(const std::string& path, const DecodeProgress& progress,
                                           ContentTap* tap);
};

inline constexpr const char* MEDIA_DECODER_MODULE_FILE = "libtavrel-media-decoder.so";
inline constexpr const char* MEDIA_DECODER_MODULE_ENTRY = "tavrel_media_decoder_module";

}  // namespace tavrel

extern "C" const tavrel::MediaDecoderModule* tavrel_media_decoder_module();
