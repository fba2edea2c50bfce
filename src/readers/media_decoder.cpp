#include "readers/media_decoder.h"

#include "readers/library_module.h"
#include "readers/modules/media_decoder_module.h"


namespace tavrel {
namespace {

// Loaded by the first file that is decoded.
const MediaDecoderModule& media_decoder_module()
{
    return module_table<MediaDecoderModule>(MEDIA_DECODER_MODULE_FILE, MEDIA_DECODER_MODULE_ENTRY);
}

}  // namespace

DecodedStreams decode_media_streams(const std::string& path, const DecodeProgress& progress, ContentTap* tap)
{
    return media_decoder_module().decode_media_streams(path, progress, tap);
}

}  // namespace tavrel
