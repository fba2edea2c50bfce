#include "integrity/text_check.h"

#include "core/content_file.h"
#include "core/utf8.h"

#include <algorithm>
#include <memory>

namespace tavrel {

CheckOutcome check_text(FileContext& file)
{
    const std::string& path = file.path();
    constexpr std::size_t CHUNK_BYTES = 64 * 1024;
    ContentFile content(path);
    Utf8Decoder decoder(Utf8Mode::strict);
    const auto buffer = std::make_unique<char[]>(CHUNK_BYTES);
    std::string text;
    std::size_t chars = 0;
    std::size_t held = 0;  // bytes read but not yet decoded
    std::size_t at = 0;
    bool end = false;
    while (chars < TEXT_CHECK_CHARS) {
        if (at == held) {
            held = content.read_full(buffer.get(), CHUNK_BYTES);
            at = 0;
            if (held == 0) {
                end = true;
                break;
            }
        }
        // No character is shorter than a byte, so decoding as many bytes as
        // characters are still wanted never runs past the last one wanted.
        const std::size_t take = std::min(held - at, TEXT_CHECK_CHARS - chars);
        text.clear();
        chars += decoder.feed({buffer.get() + at, take}, text);
        at += take;
    }
    if (end)
        decoder.finish();  // a sequence cut by the end of the file is a fault
    return healthy("Plaintext UTF-8 encoding valid.");
}

}  // namespace tavrel
