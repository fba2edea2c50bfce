// Camera raw files through the raw module: LibRaw's identification and
// unpacking, the reads past a file's end it is watched for, and the JPEG
// preview decoded strictly for the check and leniently for the preview.

#include "fuzz_support.h"

#include "formats/raw/raw_reader.h"

#include <vector>

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

// A DNG as small as LibRaw unpacks (it takes no image below 22 pixels a
// side): one IFD with the DNG tags and a 32 x 32 RGGB mosaic of 16-bit
// samples in one strip.
std::string tiny_dng()
{
    std::string out = std::string("II*\0", 4);
    const auto le = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    le(8, 4);
    constexpr std::uint32_t ENTRIES = 16;
    constexpr std::uint32_t DATA = 8 + 2 + ENTRIES * 12 + 4;  // after the IFD
    constexpr std::uint32_t MAKE = DATA, MODEL = DATA + 8, STRIP = DATA + 16;
    le(ENTRIES, 2);
    const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        le(tag, 2);
        le(type, 2);
        le(count, 4);
        le(value, 4);
    };
    constexpr std::uint32_t BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4;
    entry(254, LONG, 1, 0);       // the main image
    entry(256, LONG, 1, 32);      // width
    entry(257, LONG, 1, 32);      // height
    entry(258, SHORT, 1, 16);     // bits per sample
    entry(259, SHORT, 1, 1);      // uncompressed
    entry(262, SHORT, 1, 32803);  // colour filter array
    entry(271, ASCII, 7, MAKE);
    entry(273, LONG, 1, STRIP);
    entry(277, SHORT, 1, 1);      // samples per pixel
    entry(278, LONG, 1, 32);      // rows per strip
    entry(279, LONG, 1, 2048);    // strip bytes
    entry(284, SHORT, 1, 1);      // contiguous planes
    entry(33421, SHORT, 2, 2 | 2 << 16);           // a 2 x 2 pattern
    entry(33422, BYTE, 4, 0 | 1 << 8 | 1 << 16 | 2u << 24);  // R G G B
    entry(50706, BYTE, 4, 1 | 4 << 8);             // DNG 1.4.0.0
    entry(50708, ASCII, 7, MODEL);
    le(0, 4);  // no next IFD
    out += std::string("Tavrel\0\0Tavrel\0\0", 16);
    for (std::uint32_t i = 0; i < 32 * 32; ++i)
        le(i * 61 % 4096, 2);
    return out;
}

}  // namespace

// Were the raw module not found, every input would be refused alike and the
// run would test nothing: the tiny DNG must unpack first.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const MemoryFile file(tiny_dng());
    require(raw_module().unpack(file.path()).pixels == 32 * 32, "the tiny DNG was not unpacked");
    require(raw_module().inspect(file.path()).cfa == "RGGB", "the tiny DNG's pattern was not read");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(as_bytes(data, size));
    refused([&] {
        const RawFile raw = raw_module().inspect(file.path());
        require(raw.raw_width >= 0 && raw.raw_height >= 0, "negative sensor size");
    });
    refused([&] { (void)raw_module().unpack(file.path()); });
    refused([&] {
        std::vector<unsigned char> pixels;
        raw_module().decode_preview_rgba(file.path(), [&](int width, int height) {
            require(width > 0 && height > 0, "a preview without pixels");
            pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
            return RgbaRows{pixels.data(), static_cast<std::size_t>(width) * 4};
        });
    });
    return 0;
}
