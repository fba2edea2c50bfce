#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tavrel {

class ContentFile;

// The decompressors this program reads: zlib (raw deflate and gzip), libbz2,
// liblzma (ZIP's LZMA and xz) and libzstd. Every failure throws
// std::runtime_error with the library's own words.
enum class Codec { stored, deflate, gzip, bzip2, zip_lzma, xz, zstd };

// How far decompressed output may outgrow its input before it counts as a
// decompression bomb: only when it passes both `min_bytes` and `ratio` times
// the compressed size. Real archives of many gigabytes stay well inside the
// ratio; the floor keeps small, very compressible files out of it.
struct ExpansionBudget {
    std::uint64_t min_bytes = std::uint64_t{1} << 30;
    std::uint64_t ratio = 1000;

    bool exceeded(std::uint64_t produced, std::uint64_t compressed) const;
    // "Compressed data expands more than 1000× (a decompression bomb)"
    std::string message() const;
};

// One compressed stream (a ZIP member's data, one gzip member, a whole xz
// file), fed by the caller. Reaching the stream's end verifies its own
// checksum where the format carries one.
class Decoder {
public:
    // `known_size`: for zip_lzma without an end marker, where the stream stops.
    explicit Decoder(Codec codec, std::optional<std::uint64_t> known_size = std::nullopt);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    struct Step {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        bool finished = false;  // the stream ended and its checksum matched
    };
    // Decodes what it can of `input` into `output`. `input_ends`: no more
    // input follows, so a stream that has not ended by then is cut short.
    Step decode(std::span<const unsigned char> input, std::span<unsigned char> output, bool input_ends);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The codec a file's first bytes announce; stored when none does.
Codec codec_of_magic(std::span<const unsigned char> head);

// A whole file decompressed as one stream, chunk by chunk: gzip and bzip2
// members that follow each other are read in turn, as their own tools do,
// and so is what xz and zstd allow after a stream (padding, further
// streams). Data after a gzip or bzip2 end that starts no new member is
// ignored, as `gzip -t` and `bzip2 -t` accept it; xz and zstd refuse it.
class DecompressedFile {
public:
    DecompressedFile(ContentFile& file, std::uint64_t file_size, ExpansionBudget budget);
    ~DecompressedFile();
    DecompressedFile(const DecompressedFile&) = delete;
    DecompressedFile& operator=(const DecompressedFile&) = delete;

    Codec codec() const { return codec_; }
    // The next decompressed bytes, valid until the next call; empty once the
    // stream has ended with its trailer verified. Throws on damage, on a
    // stream cut short, and when output exceeds the budget.
    std::span<const unsigned char> next();
    // Skips up to `size` bytes of a stored (plain) file without reading
    // them; returns how many there were.
    std::uint64_t skip(std::uint64_t size);
    std::uint64_t produced() const { return produced_; }

private:
    bool refill(std::size_t want);

    ContentFile& file_;
    std::uint64_t file_size_;
    ExpansionBudget budget_;
    Codec codec_ = Codec::stored;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<unsigned char[]> in_;
    std::size_t in_begin_ = 0;
    std::size_t in_end_ = 0;
    bool in_eof_ = false;
    std::unique_ptr<unsigned char[]> out_;
    std::uint64_t produced_ = 0;
    bool members_started_ = false;
    bool done_ = false;
};

std::uint32_t crc32_update(std::uint32_t crc, std::span<const unsigned char> bytes);

}  // namespace tavrel
