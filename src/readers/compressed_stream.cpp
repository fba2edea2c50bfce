/*
 * Decompresses several formats behind one interface and recognises most of them by their first
 * bytes. Decoder wraps one library stream: each decode call takes what input and output room it
 * can, then reports the bytes consumed and produced and whether the stream ended. DecompressedFile
 * drives it over a ContentFile: refill buffers input, and next decodes until there is output, with
 * a fresh Decoder for each gzip or bzip2 member. The running output total is held against an
 * ExpansionBudget, and failures leave as std::runtime_error.
 */
#include "readers/compressed_stream.h"

#include "core/content_file.h"

#include <algorithm>
#include <array>
#include <bzlib.h>
#include <cerrno>
#include <cstring>
#include <lzma.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

namespace tavrel {
namespace {

// Capacity of DecompressedFile's input buffer and of its output buffer, so also the longest span
// one next call returns.
constexpr std::size_t CHUNK = 64 * 1024;
// Enough for the dictionaries xz and 7-Zip use at their strongest presets;
// a header asking for more is refused rather than allocated.
constexpr std::uint64_t LZMA_MEMORY_LIMIT = std::uint64_t{1} << 30;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// liblzma has no message function; these are the xz tool's words.
std::string lzma_message(lzma_ret code)
{
    switch (code) {
    case LZMA_MEM_ERROR: return "Cannot allocate memory";
    case LZMA_MEMLIMIT_ERROR: return "Memory usage limit reached";
    case LZMA_FORMAT_ERROR: return "File format not recognized";
    case LZMA_OPTIONS_ERROR: return "Unsupported options";
    case LZMA_DATA_ERROR: return "Compressed data is corrupt";
    case LZMA_BUF_ERROR: return "Unexpected end of input";
    case LZMA_UNSUPPORTED_CHECK: return "Unsupported type of integrity check";
    default: return "Internal error (bug)";
    }
}

// libbz2 has no message function either; these are the bzip2 tool's words.
std::string bzip2_message(int code)
{
    switch (code) {
    case BZ_DATA_ERROR: return "data integrity (CRC) error in data";
    case BZ_DATA_ERROR_MAGIC: return "bad magic number (file not created by bzip2)";
    case BZ_MEM_ERROR: return "couldn't allocate enough memory";
    default: return "bzip2 internal error";
    }
}

}  // namespace

bool ExpansionBudget::exceeded(std::uint64_t produced, std::uint64_t compressed) const
{
    // Output up to this floor passes at any ratio, so a tiny but very repetitive file is not
    // refused.
    if (produced <= min_bytes)
        return false;
    // Here the product below could overflow 64 bits, and no 64-bit output count could exceed the
    // true limit. The max keeps a ratio of 0 from dividing by zero.
    if (compressed > UINT64_MAX / std::max<std::uint64_t>(ratio, 1))
        return false;
    // With a ratio of 100 and 1,000 compressed bytes, 100,000 bytes still pass and 100,001 exceed,
    // provided the floor is passed too.
    return produced > compressed * ratio;
}

std::string ExpansionBudget::message() const
{
    return "Compressed data expands more than " + std::to_string(ratio) + "\u00D7 (a decompression bomb)";
}

// Start with 0 and pass each result back in to continue over further pieces; an empty span returns
// crc unchanged. zlib takes the length as a uInt, so long spans are fed in parts of at most 1 GiB.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const unsigned char> bytes)
{
    while (!bytes.empty()) {
        const auto part = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), part));
        bytes = bytes.subspan(part);
    }
    return crc;
}

// A head too short for a magic simply does not match it, so empty or unknown data comes out as
// stored. Raw deflate and ZIP's LZMA have no magic here and must be named by the caller.
Codec codec_of_magic(std::span<const unsigned char> head)
{
    const auto starts = [&](std::initializer_list<unsigned char> magic) {
        return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
    };
    if (starts({0x1F, 0x8B}))
        return Codec::gzip;
    // The fourth byte of a bzip2 file is its block size digit, 1 to 9; checking it keeps other
    // data that starts with BZh from matching.
    if (starts({'B', 'Z', 'h'}) && head.size() >= 4 && head[3] >= '1' && head[3] <= '9')
        return Codec::bzip2;
    if (starts({0xFD, '7', 'z', 'X', 'Z', 0x00}))
        return Codec::xz;
    if (starts({0x28, 0xB5, 0x2F, 0xFD}))
        return Codec::zstd;
    return Codec::stored;
}

struct Decoder::State {
    Codec codec;
    std::optional<std::uint64_t> known_size;
    z_stream zlib{};
    bool zlib_open = false;
    bz_stream bzip2{};
    bool bzip2_open = false;
    lzma_stream lzma = LZMA_STREAM_INIT;
    bool lzma_open = false;
    ZSTD_DCtx* zstd = nullptr;
    std::size_t zstd_hint = 1;  // 0 once a frame has ended and nothing more is owed
    // ZIP's LZMA: version (2), properties size (2), properties (5) come
    // first; they become the 13-byte header liblzma's .lzma decoder wants.
    std::array<unsigned char, 9> lzma_prefix{};
    std::size_t lzma_prefix_have = 0;

    // The open flags limit the cleanup to streams whose initialisation succeeded. If the Decoder
    // constructor throws, state_ is already built, so this still runs. ZSTD_freeDCtx accepts null.
    ~State()
    {
        if (zlib_open)
            inflateEnd(&zlib);
        if (bzip2_open)
            BZ2_bzDecompressEnd(&bzip2);
        if (lzma_open)
            lzma_end(&lzma);
        ZSTD_freeDCtx(zstd);
    }
};

Decoder::Decoder(Codec codec, std::optional<std::uint64_t> known_size) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.codec = codec;
    s.known_size = known_size;
    switch (codec) {
    case Codec::stored: break;
    case Codec::deflate:
    case Codec::gzip:
        // zlib reads the wrapper from the window bits: 15 + 16 expects a gzip header and trailer
        // around a 32 KiB window, and -15 expects bare deflate data with neither.
        if (inflateInit2(&s.zlib, codec == Codec::gzip ? 15 + 16 : -15) != Z_OK)
            fail(s.zlib.msg ? s.zlib.msg : "zlib initialisation failed");
        s.zlib_open = true;
        break;
    case Codec::bzip2: {
        const int status = BZ2_bzDecompressInit(&s.bzip2, 0, 0);
        if (status != BZ_OK)
            fail(bzip2_message(status));
        s.bzip2_open = true;
        break;
    }
    case Codec::xz: {
        // LZMA_CONCATENATED makes the decoder go on into any stream that follows, so it reports
        // the end only once decode passes LZMA_FINISH.
        const lzma_ret status = lzma_stream_decoder(&s.lzma, LZMA_MEMORY_LIMIT, LZMA_CONCATENATED);
        if (status != LZMA_OK)
            fail(lzma_message(status));
        s.lzma_open = true;
        break;
    }
    case Codec::zip_lzma: break;  // opened once its properties have arrived
    case Codec::zstd:
        s.zstd = ZSTD_createDCtx();
        if (!s.zstd)
            fail("zstd: cannot allocate a decompression context");
        break;
    }
}

Decoder::~Decoder() = default;

// Input that was not consumed must be offered again at the start of the next call. input_ends says
// that nothing follows this span; without it a cut-off stream merely looks like one waiting for
// more. A step may produce nothing without being finished.
Decoder::Step Decoder::decode(std::span<const unsigned char> input, std::span<unsigned char> output, bool input_ends)
{
    State& s = *state_;
    Step step;
    switch (s.codec) {
    case Codec::stored: {
        step.consumed = step.produced = std::min(input.size(), output.size());
        std::memcpy(output.data(), input.data(), step.produced);
        // Input left over because the output was too small keeps the step unfinished, even at the
        // end of the input.
        step.finished = input_ends && step.consumed == input.size();
        return step;
    }
    case Codec::deflate:
    case Codec::gzip: {
        s.zlib.next_in = const_cast<Bytef*>(input.data());
        // The library counts in uInt, so both sides are capped at 1 GiB per call; the caller sees
        // a partial step and comes back with the rest.
        s.zlib.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), 1u << 30));
        s.zlib.next_out = output.data();
        s.zlib.avail_out = static_cast<uInt>(std::min<std::size_t>(output.size(), 1u << 30));
        const uInt in_before = s.zlib.avail_in;
        const uInt out_before = s.zlib.avail_out;
        const int status = inflate(&s.zlib, Z_NO_FLUSH);
        step.consumed = in_before - s.zlib.avail_in;
        step.produced = out_before - s.zlib.avail_out;
        // Bytes after the stream's end stay unconsumed, which lets DecompressedFile look there for
        // another member.
        if (status == Z_STREAM_END) {
            step.finished = true;
            return step;
        }
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
            fail(s.zlib.msg ? s.zlib.msg : "invalid compressed data");
        if (status == Z_MEM_ERROR)
            fail("out of memory");
        // All input is used, none will follow and there was still output room, so the stream is
        // cut short. With a full output buffer zlib may still hold data, so the verdict waits for
        // a later call.
        if (input_ends && step.consumed == input.size() && step.produced < output.size())
            fail("unexpected end of file");
        return step;
    }
    case Codec::bzip2: {
        s.bzip2.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
        s.bzip2.avail_in = static_cast<unsigned>(std::min<std::size_t>(input.size(), 1u << 30));
        s.bzip2.next_out = reinterpret_cast<char*>(output.data());
        s.bzip2.avail_out = static_cast<unsigned>(std::min<std::size_t>(output.size(), 1u << 30));
        const unsigned in_before = s.bzip2.avail_in;
        const unsigned out_before = s.bzip2.avail_out;
        const int status = BZ2_bzDecompress(&s.bzip2);
        step.consumed = in_before - s.bzip2.avail_in;
        step.produced = out_before - s.bzip2.avail_out;
        if (status == BZ_STREAM_END) {
            step.finished = true;
            return step;
        }
        if (status != BZ_OK)
            fail(bzip2_message(status));
        // The same test as for zlib: only spare output room proves that the decoder is waiting for
        // input.
        if (input_ends && step.consumed == input.size() && step.produced < output.size())
            fail("compressed file ends unexpectedly");
        return step;
    }
    case Codec::zip_lzma:
        if (!s.lzma_open) {
            // The nine bytes may arrive split over several calls, so they gather in the state, and
            // the step reports them as consumed even while it produces nothing.
            while (s.lzma_prefix_have < s.lzma_prefix.size() && step.consumed < input.size())
                s.lzma_prefix[s.lzma_prefix_have++] = input[step.consumed++];
            if (s.lzma_prefix_have < s.lzma_prefix.size()) {
                if (input_ends)
                    fail(lzma_message(LZMA_BUF_ERROR));
                return step;
            }
            // Bytes 2 and 3 hold the properties size, low byte first, and only the five-byte form
            // fits the header built below.
            if (s.lzma_prefix[2] != 5 || s.lzma_prefix[3] != 0)
                fail(lzma_message(LZMA_OPTIONS_ERROR));
            const lzma_ret status = lzma_alone_decoder(&s.lzma, LZMA_MEMORY_LIMIT);
            if (status != LZMA_OK)
                fail(lzma_message(status));
            s.lzma_open = true;
            std::array<unsigned char, 13> header{};
            std::copy(s.lzma_prefix.begin() + 4, s.lzma_prefix.end(), header.begin());
            // An unknown size becomes all ones, which in a .lzma header means that an end marker
            // closes the stream.
            const std::uint64_t size = s.known_size.value_or(UINT64_MAX);
            // The size is stored low byte first in header bytes 5 to 12: 1,000 is 0x3E8 and gives
            // E8 03 and six zeros.
            for (int i = 0; i < 8; ++i)
                header[5 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
            s.lzma.next_in = header.data();
            s.lzma.avail_in = header.size();
            // A header alone yields no output; the buffer only has to exist.
            unsigned char none[1];
            s.lzma.next_out = none;
            s.lzma.avail_out = sizeof none;
            const lzma_ret opened = lzma_code(&s.lzma, LZMA_RUN);
            if (opened != LZMA_OK)
                fail(lzma_message(opened));
            // The decoder must take all 13 bytes and write nothing, because header is a local
            // array that is gone by the next call.
            if (s.lzma.avail_in != 0 || s.lzma.avail_out != sizeof none)
                fail(lzma_message(LZMA_DATA_ERROR));
            // Drops the prefix bytes so that the shared code below sees only compressed data.
            input = input.subspan(step.consumed);
        }
        [[fallthrough]];
    case Codec::xz: {
        // Counts prefix bytes taken in this same call: 9 of them plus 100 compressed bytes are
        // reported as 109. For xz it is 0.
        const std::size_t already = step.consumed;
        s.lzma.next_in = input.data();
        s.lzma.avail_in = input.size();
        s.lzma.next_out = output.data();
        s.lzma.avail_out = output.size();
        // LZMA_FINISH tells liblzma that no input follows. The concatenated xz decoder needs it to
        // report its end, and it must be repeated until then.
        const lzma_ret status = lzma_code(&s.lzma, input_ends ? LZMA_FINISH : LZMA_RUN);
        step.consumed = already + (input.size() - s.lzma.avail_in);
        step.produced = output.size() - s.lzma.avail_out;
        if (status == LZMA_STREAM_END) {
            step.finished = true;
            return step;
        }
        if (status != LZMA_OK)
            fail(lzma_message(status));
        return step;
    }
    case Codec::zstd: {
        // A frame that has ended owes nothing; called again without input,
        // zstd would start waiting for another frame.
        if (input.empty() && input_ends && s.zstd_hint == 0) {
            step.finished = true;
            return step;
        }
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        const std::size_t hint = ZSTD_decompressStream(s.zstd, &out, &in);
        if (ZSTD_isError(hint))
            fail(ZSTD_getErrorName(hint));
        step.consumed = in.pos;
        step.produced = out.pos;
        // 0 means the frame is decoded and fully flushed; any other value means that zstd still
        // expects input or has output to deliver.
        s.zstd_hint = hint;
        // A frame that ends before the input does is not the end: the next call goes on with the
        // following frame in the same context.
        if (hint == 0 && input_ends && in.pos == in.size) {
            step.finished = true;
            return step;
        }
        // The frame is incomplete, and the spare output room shows that zstd is not merely holding
        // data back.
        if (input_ends && in.pos == in.size && out.pos < out.size)
            fail("zstd: truncated input");
        return step;
    }
    }
    return step;
}

DecompressedFile::DecompressedFile(ContentFile& file, std::uint64_t file_size, ExpansionBudget budget)
    : file_(file), file_size_(file_size), budget_(budget), in_(new unsigned char[CHUNK]), out_(new unsigned char[CHUNK])
{
    // Six bytes cover the longest magic, that of xz. A shorter file is judged by what it has.
    refill(6);
    codec_ = codec_of_magic({in_.get() + in_begin_, in_end_ - in_begin_});
}

DecompressedFile::~DecompressedFile() = default;

// Reads until at least `want` bytes are buffered or the file ends; false
// when fewer are there.
bool DecompressedFile::refill(std::size_t want)
{
    while (in_end_ - in_begin_ < want && !in_eof_) {
        // Moving the rest to the front leaves room behind it, as long as want is at most CHUNK. A
        // full buffer would ask for zero bytes, and the empty result would pass for the end of the
        // file.
        if (in_begin_ > 0) {
            std::memmove(in_.get(), in_.get() + in_begin_, in_end_ - in_begin_);
            in_end_ -= in_begin_;
            in_begin_ = 0;
        }
        std::size_t got = 0;
        try {
            got = file_.read(reinterpret_cast<char*>(in_.get() + in_end_), CHUNK - in_end_);
        } catch (const std::system_error& failure) {
            fail(std::string("Read error: ") + std::strerror(failure.code().value()));
        }
        if (got == 0)
            in_eof_ = true;
        in_end_ += got;
    }
    return in_end_ - in_begin_ >= want;
}

// The span points into out_ and holds only until the next call overwrites it. An empty span means
// the end, and further calls keep returning it.
std::span<const unsigned char> DecompressedFile::next()
{
    while (!done_) {
        if (in_begin_ == in_end_)
            refill(1);
        // Stored data is handed on as it is, without a budget check, since it cannot expand.
        if (codec_ == Codec::stored) {
            const std::size_t size = in_end_ - in_begin_;
            std::memcpy(out_.get(), in_.get() + in_begin_, size);
            in_begin_ = in_end_;
            produced_ += size;
            if (size == 0)
                done_ = true;
            return {out_.get(), size};
        }
        if (!decoder_) {
            // Between members: the first always starts; a later one only
            // where its magic stands, anything else is what the tools ignore.
            refill(6);
            const std::span<const unsigned char> head(in_.get() + in_begin_, in_end_ - in_begin_);
            // A gzip file followed by zero padding, or by a member of another format, ends here
            // quietly. An empty file never gets this far, because it counts as stored.
            if (members_started_ && (head.empty() || codec_of_magic(head) != codec_)) {
                done_ = true;
                break;
            }
            members_started_ = true;
            decoder_ = std::make_unique<Decoder>(codec_);
        }
        // in_eof_ is set only by a read that returns nothing, so the last bytes may be decoded
        // before the end is known; an empty input with the flag set then follows.
        const Decoder::Step step = decoder_->decode({in_.get() + in_begin_, in_end_ - in_begin_},
                                                    {out_.get(), CHUNK}, in_eof_);
        in_begin_ += step.consumed;
        produced_ += step.produced;
        // The total runs over all members and is checked before the chunk is handed out, so output
        // past the limit never reaches the caller.
        if (budget_.exceeded(produced_, file_size_))
            fail(budget_.message());
        if (step.finished) {
            decoder_.reset();
            if (codec_ == Codec::xz || codec_ == Codec::zstd)
                done_ = true;  // their decoders took every following stream themselves
        }
        // Steps that only took in a header or closed a member have no output; returning then would
        // look like the end of the data.
        if (step.produced > 0)
            return {out_.get(), step.produced};
    }
    return {};
}

// Returns how many bytes were passed over, which may be fewer than asked. For compressed data it
// is 0, as positions in the output do not map to the file, and the caller has to read through next
// instead.
std::uint64_t DecompressedFile::skip(std::uint64_t size)
{
    if (codec_ != Codec::stored)
        return 0;
    const std::uint64_t buffered = std::min<std::uint64_t>(size, in_end_ - in_begin_);
    in_begin_ += static_cast<std::size_t>(buffered);
    std::uint64_t skipped = buffered;
    const off_t here = ::lseek(file_.descriptor(), 0, SEEK_CUR);
    if (here < 0 || skipped == size)
        return skipped;
    // lseek would accept a position past the end, so the move is capped. With 50 bytes buffered,
    // the descriptor at 900 and a file size of 1,000, skipping 500 takes 50 + 100 and returns 150.
    const std::uint64_t left = file_size_ > static_cast<std::uint64_t>(here) ? file_size_ - here : 0;
    const std::uint64_t more = std::min(size - skipped, left);
    if (::lseek(file_.descriptor(), static_cast<off_t>(more), SEEK_CUR) < 0)
        return skipped;
    produced_ += more;
    return skipped + more;
}

}  // namespace tavrel
