// Reading an image's header: Qt's format detection and size, then this
// program's own probes of the PNG chunks, JPEG segments, WebP and BMP headers.

#include "fuzz_support.h"

#include "readers/image_reader.h"

using namespace tavrel;
using namespace tavrel::fuzz;

// Were the image module not found, every input would be refused alike and
// the run would test nothing: a 1 x 1 BMP (file header, info header, one
// pixel) must read before it starts.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace std::string_view_literals;
    const MemoryFile file("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0"
                          "\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\x18\0\0\0\0\0\4\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                          "\xFF\0\0\0"sv);
    const ImageHeader header = read_image_header(file.path());
    require(header.width == 1 && header.height == 1, "the 1 x 1 BMP was misread");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(as_bytes(data, size));
    ImageHeader header;
    if (!refused([&] { header = read_image_header(file.path()); }))
        require(header.width > 0 && header.height > 0, "a header without a size was accepted");
    return 0;
}
