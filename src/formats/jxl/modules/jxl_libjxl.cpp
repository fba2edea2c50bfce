/*
 * Drives libjxl as an event loop: JxlDecoderProcessInput reports what it needs or has found, and
 * the loop answers until success, an error or the end of the input. One loop, in inspect, gathers
 * headers and metadata boxes; the other, in decode_frames, decodes pixels for both the full check
 * and the preview. Both take their bytes from Input, which owns the buffer the decoder reads from.
 * The functions leave the module through a table of pointers returned by its one exported entry.
 */
#include "formats/jxl/modules/jxl_module.h"

#include <jxl/decode.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// Lets the unique_ptr destroy the decoder on every way out, exceptions included.
struct DecoderFree {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderFree>;

// Pixels a frame may have at most: far beyond any photograph, and it keeps
// a hostile header from asking for the machine's memory.
constexpr std::uint64_t MAX_PIXELS = 1ull << 28;
// Metadata boxes held at most.
constexpr std::size_t MAX_BOX_BYTES = 16u << 20;

// Feeds the decoder the file chunk by chunk, keeping the bytes it has not
// yet taken.
class Input {
public:
    explicit Input(const std::string& path) : in_(path, std::ios::binary)
    {
        if (!in_)
            throw std::runtime_error("cannot open the file");
    }

    // False at the end of the file.
    bool feed(JxlDecoder* decoder)
    {
        // The decoder points into buffer_, so it must let go before the vector changes. The result
        // is the number of bytes at the buffer's end it has not taken; before the first feed there
        // is nothing to release.
        const std::size_t unused = held_ ? JxlDecoderReleaseInput(decoder) : 0;
        // The end was reached by an earlier read, so a decoder that still asks for more has a file
        // cut short. An empty file gets here on its second feed, after the first handed over no
        // bytes.
        if (in_.eof() && held_)
            return false;
        // Moves the untaken tail to the front, so the next chunk follows it without a gap: with
        // 100 bytes left over, the new buffer holds those 100 and up to 1 MiB more.
        buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(unused));
        const std::size_t old = buffer_.size();
        buffer_.resize(old + CHUNK);
        in_.read(reinterpret_cast<char*>(buffer_.data() + old), CHUNK);
        buffer_.resize(old + static_cast<std::size_t>(in_.gcount()));
        held_ = true;
        JxlDecoderSetInput(decoder, buffer_.data(), buffer_.size());
        // Tells the decoder that no bytes follow. A file of exactly 1 MiB does not set eof on its
        // first read; the next feed reads nothing and closes the input then.
        if (in_.eof())
            JxlDecoderCloseInput(decoder);
        return true;
    }

private:
    static constexpr std::size_t CHUNK = 1u << 20;
    std::ifstream in_;
    std::vector<std::uint8_t> buffer_;
    bool held_ = false;
};

Decoder open_decoder(int events)
{
    Decoder decoder(JxlDecoderCreate(nullptr));
    if (!decoder)
        throw std::bad_alloc();
    if (JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS)
        throw std::runtime_error("the decoder refused its events");
    return decoder;
}

[[noreturn]] void decode_error(std::uint32_t frame)
{
    // Frames count from 1; 0 means that no particular frame can be named.
    throw std::runtime_error(frame ? "The codestream fails to decode in frame " + std::to_string(frame)
                                   : std::string("The codestream fails to decode"));
}

[[noreturn]] void truncated()
{
    throw std::runtime_error("The file ends before its last frame");
}

void check_size(const JxlBasicInfo& info)
{
    // Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits and pass. 16384 x
    // 16384 is exactly the limit and is accepted.
    if (static_cast<std::uint64_t>(info.xsize) * info.ysize > MAX_PIXELS)
        throw std::runtime_error("The image has more pixels than can be decoded here");
}

JxlFile inspect(const std::string& path)
{
    Decoder decoder = open_decoder(JXL_DEC_BASIC_INFO | JXL_DEC_FRAME | JXL_DEC_BOX);
    // Brotli-compressed boxes are delivered unpacked, so the sizes and bytes below are those of
    // the plain metadata.
    JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE);
    Input input(path);
    JxlFile file;
    JxlBasicInfo info{};
    std::uint64_t ticks = 0;
    std::string box;
    std::string* box_into = nullptr;
    // No event of its own marks the end of a box's data here: the next box or the end of the file
    // does, so both call this. box_into tells which kind is open, null for none, while the bytes
    // always gather in `box`. A repeated box replaces what the earlier one left.
    const auto finish_box = [&] {
        if (!box_into)
            return;
        // Cuts the unfilled end off: a 4096-byte buffer with 3000 bytes unused leaves 1096.
        box.resize(box.size() - JxlDecoderReleaseBoxBuffer(decoder.get()));
        if (box_into == &file.exif)
            // The box begins with the offset of the TIFF header in what follows.
            file.exif = box.size() >= 4 ? box.substr(4) : std::string();
        else
            file.xmp_bytes = box.size();
        box_into = nullptr;
    };
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_ERROR)
            decode_error(0);
        if (status == JXL_DEC_NEED_MORE_INPUT) {
            if (!input.feed(decoder.get()))
                truncated();
        } else if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                decode_error(0);
            file.width = info.xsize;
            file.height = info.ysize;
            file.bits_per_sample = info.bits_per_sample;
            file.exponent_bits = info.exponent_bits_per_sample;
            file.color_channels = info.num_color_channels;
            file.alpha_bits = info.alpha_bits;
            file.animated = info.have_animation;
            file.loops = info.animation.num_loops;
        } else if (status == JXL_DEC_FRAME) {
            JxlFrameHeader header{};
            if (JxlDecoderGetFrameHeader(decoder.get(), &header) != JXL_DEC_SUCCESS)
                decode_error(file.frames + 1);
            ++file.frames;
            ticks += header.duration;
        } else if (status == JXL_DEC_BOX) {
            finish_box();
            file.container = true;
            JxlBoxType type{};
            // JXL_TRUE asks for the type inside a compressed box, so a packed Exif box is still
            // named "Exif".
            if (JxlDecoderGetBoxType(decoder.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS)
                decode_error(0);
            const std::string name(type, 4);
            if (name == "jbrd")
                file.jpeg_reconstruction = true;
            if (name == "Exif" || name == "xml ") {
                box_into = name == "Exif" ? &file.exif : &box;
                box.assign(4096, '\0');
                JxlDecoderSetBoxBuffer(decoder.get(), reinterpret_cast<std::uint8_t*>(box.data()), box.size());
            }
        } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
            // Released before the resize, which may move the string's memory. After a full 4096
            // bytes, `used` is 4096 and the doubled buffer goes on from there. Doubling reaches 16
            // MiB exactly; a box needing more is refused.
            const std::size_t unused = JxlDecoderReleaseBoxBuffer(decoder.get());
            const std::size_t used = box.size() - unused;
            if (box.size() * 2 > MAX_BOX_BYTES)
                throw std::runtime_error("A metadata box is larger than can be read here");
            box.resize(box.size() * 2);
            JxlDecoderSetBoxBuffer(decoder.get(), reinterpret_cast<std::uint8_t*>(box.data() + used),
                                   box.size() - used);
        } else if (status == JXL_DEC_SUCCESS) {
            finish_box();
            break;
        }
    }
    // Ticks become seconds: 250 ticks at 100/1 per second give 2.5. A zero rate leaves the
    // duration at 0 instead of dividing by it.
    if (file.animated && info.animation.tps_numerator > 0)
        file.duration_seconds = static_cast<double>(ticks) * info.animation.tps_denominator /
                                info.animation.tps_numerator;
    return file;
}

// Decodes frames into 8-bit RGBA, handing each to `frame_done`; stops after
// the first when `first_only`.
template <typename Prepare, typename Done>
std::uint32_t decode_frames(const std::string& path, bool first_only, Prepare prepare, Done frame_done)
{
    Decoder decoder = open_decoder(JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    Input input(path);
    // Four 8-bit channels with no row alignment: rows lie back to back, as decode_first_rgba
    // assumes when it copies them.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    std::vector<std::uint8_t> pixels;
    std::uint32_t frames = 0;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_ERROR)
            decode_error(frames + 1);
        if (status == JXL_DEC_NEED_MORE_INPUT) {
            if (!input.feed(decoder.get()))
                truncated();
        } else if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                decode_error(0);
            // Checked before the output buffer is sized, so an oversized image is refused before
            // its pixels are allocated.
            check_size(info);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            std::size_t size = 0;
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS)
                decode_error(frames + 1);
            // One buffer serves all frames, so `frame_done` must use the pixels before it returns.
            pixels.resize(size);
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.data(), pixels.size()) != JXL_DEC_SUCCESS)
                decode_error(frames + 1);
        } else if (status == JXL_DEC_FULL_IMAGE) {
            ++frames;
            frame_done(frames, info, pixels);
            if (first_only)
                return frames;
        } else if (status == JXL_DEC_SUCCESS) {
            break;
        }
    }
    (void)prepare;
    // A stream that ends without a single frame is an error, so a returned count is at least 1.
    if (frames == 0)
        decode_error(0);
    return frames;
}

std::uint32_t decode_all(const std::string& path, const std::function<void(std::uint32_t)>& progress)
{
    return decode_frames(path, false, 0, [&](std::uint32_t done, const JxlBasicInfo&, const std::vector<std::uint8_t>&) {
        // Calling an empty std::function would throw, so a caller may pass none.
        if (progress)
            progress(done);
    });
}

void decode_first_rgba(const std::string& path, const std::function<RgbaRows(int, int)>& prepare)
{
    decode_frames(path, true, 0, [&](std::uint32_t, const JxlBasicInfo& info, const std::vector<std::uint8_t>& pixels) {
        const int width = static_cast<int>(info.xsize);
        const int height = static_cast<int>(info.ysize);
        const RgbaRows rows = prepare(width, height);
        const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
        // Copied row by row because the target's stride may differ from the packed width x 4
        // bytes.
        for (int y = 0; y < height; ++y)
            std::memcpy(rows.first_row + static_cast<std::size_t>(y) * rows.stride,
                        pixels.data() + static_cast<std::size_t>(y) * row_bytes, row_bytes);
    });
}

// Filled by position: the order must match the members of JxlModule.
const JxlModule TABLE{inspect, decode_all, decode_first_rgba};

}  // namespace
}  // namespace tavrel

// C linkage keeps the name unmangled, so it can be found as JXL_MODULE_ENTRY, and default
// visibility exports it. The table is static; the caller must not free it.
extern "C" __attribute__((visibility("default"))) const tavrel::JxlModule* tavrel_jxl_module()
{
    return &tavrel::TABLE;
}
