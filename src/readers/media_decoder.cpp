#include "readers/media_decoder.h"

#include "readers/library_module.h"
#include "readers/modules/media_decoder_module.h"

#include <mutex>

namespace tavrel {
namespace {

// Loaded once per process, on the first file that is decoded. A failed load
// leaves the flag unset, so the next file tries again and fails with the
// loader's message too.
const MediaDecoderModule& media_decoder_module()
{
    static std::once_flag loaded;
    static const MediaDecoderModule* module = nullptr;
    std::call_once(loaded, [] {
        const auto entry = reinterpret_cast<decltype(&tavrel_media_decoder_module)>(
            load_library_module(MEDIA_DECODER_MODULE_FILE, MEDIA_DECODER_MODULE_ENTRY));
        module = entry();
    });
    return *module;
}

}  // namespace

void decode_media_streams(const std::string& path, const DecodeProgress& progress)
{
    media_decoder_module().decode_media_streams(path, progress);
}

}  // namespace tavrel
