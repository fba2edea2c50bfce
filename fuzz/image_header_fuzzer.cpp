// Reading an image's header: Qt's format detection and size, then this
// program's own probes of the PNG chunks, JPEG segments, WebP and BMP headers.

#include "fuzz_support.h"

#include "readers/image_reader.h"

using namespace tavrel;
using namespace tavrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(as_bytes(data, size));
    ImageHeader header;
    if (!refused([&] { header = read_image_header(file.path()); }))
        require(header.width > 0 && header.height > 0, "a header without a size was accepted");
    return 0;
}
