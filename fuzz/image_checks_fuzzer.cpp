// The completeness checks that the strict decode runs before Qt decodes a
// GIF, BMP, WebP or icon file: the GIF block walk with its LZW pixel count,
// the BMP pixel rows, the RIFF size, the icon directory and its PNG entries.

#include "fuzz_support.h"

#include "readers/image_completeness.h"

using namespace tavrel;
using namespace tavrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = as_bytes(data, size);
    for (const char* format : {"gif", "bmp", "webp", "ico", "cur"})
        refused([&] { check_image_complete(QByteArray(format), bytes); });
    return 0;
}
