// Decoding every audio and video stream of a file with libavformat and
// libavcodec, through the media decoder module: the demuxer, the decoders,
// the FLAC signature check and the limits on frame and packet sizes.

#include "fuzz_support.h"

#include "readers/media_decoder.h"

#include <cmath>

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

// A WAV file of 0.1 s of silence: 800 samples of 8-bit mono at 8 kHz.
std::string silent_wav()
{
    const auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string wav = "RIFF";
    le(wav, 36 + 800, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2);     // PCM
    le(wav, 1, 2);     // mono
    le(wav, 8000, 4);  // samples per second
    le(wav, 8000, 4);  // bytes per second
    le(wav, 1, 2);     // block size
    le(wav, 8, 2);     // bits per sample
    wav += "data";
    le(wav, 800, 4);
    wav.append(800, '\x80');
    return wav;
}

}  // namespace

// Were the media decoder module not found, every input would be refused
// alike and the run would test nothing: a small WAV must decode first.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const MemoryFile file(silent_wav());
    double seconds = 0;
    decode_media_streams(file.path(), [&](double done, double) { seconds = done; });
    require(std::abs(seconds - 0.1) < 0.01, "the silent WAV was not decoded to its end");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(as_bytes(data, size));
    refused([&] {
        decode_media_streams(file.path(), [&](double done, double total) {
            require(std::isfinite(done) && done >= 0 && std::isfinite(total) && total >= 0,
                    "progress out of range");
        });
    });
    return 0;
}
