/*
 * Two independent checks compare checksums stored inside a media file with ones computed from its
 * bytes. Each wraps the caller's descriptor and size in a FileBytes, reads by offset, and walks
 * the container's headers, skipping payloads it has no need to hash. The Matroska walk decodes IDs
 * and sizes with ebml_vint and hashes an element as soon as it finds a stored CRC in it; the WAV
 * walk first locates both the digest and the audio, then hashes. A mismatch throws, while a file
 * of another format or without a stored checksum gives an ordinary result: the counts so far, or
 * false.
 */
#include "readers/modules/container_checksums.h"

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavrel {
namespace {

// The hashing loops read at most this much at a time, so memory use does not grow with the size of
// an element or data chunk.
constexpr std::size_t CHUNK_BYTES = 64 * 1024;
// Far more than any real file holds (an hour of video in one-second
// clusters is 3 600); a file of tiny elements must not cost a read for each
// of millions.
constexpr std::uint64_t MAX_MATROSKA_ELEMENTS = 1'000'000;

// Lets a unique_ptr release the context from av_md5_alloc with the matching av_free, also when a
// later step throws.
struct Md5Free {
    void operator()(AVMD5* md5) const { av_free(md5); }
};

// The file as these checks read it: by offset, through its descriptor.
class FileBytes {
public:
    // The descriptor is borrowed: nothing here closes it, so it must stay open for as long as this
    // object is used.
    FileBytes(int descriptor, std::int64_t size) : descriptor_(descriptor), size_(size) {}
    std::int64_t size() const { return size_; }

    // Bytes at `at`, as many as the file holds of `count`.
    std::size_t read_at(std::int64_t at, std::uint8_t* bytes, std::size_t count) const
    {
        std::size_t got = 0;
        // pread may return fewer bytes than asked for, so the loop continues until the count is
        // met. It takes an explicit offset and leaves the descriptor's own position untouched.
        while (got < count) {
            const ssize_t now = ::pread(descriptor_, bytes + got, count - got, at + static_cast<std::int64_t>(got));
            if (now < 0 && errno == EINTR)
                continue;
            // End of file and a read error both end the loop, so callers see either one only as a
            // count below what they asked for.
            if (now <= 0)
                break;
            got += static_cast<std::size_t>(now);
        }
        return got;
    }

    std::uint32_t le32_at(std::int64_t at) const
    {
        // Bytes that cannot be read stay zero; the result carries no sign of a short read, so
        // callers check beforehand that the range lies in the file.
        std::array<std::uint8_t, 4> bytes{};
        read_at(at, bytes.data(), bytes.size());
        return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    }

private:
    int descriptor_;
    std::int64_t size_;
};

// One EBML ID (marker kept) or size (marker dropped); `open` is set for a
// size of all ones.
struct Vint {
    std::uint64_t value = 0;
    int length = 0;
    bool open = false;
};

// The number of leading zero bits in the first byte gives the length. For 0x40 0x02 the length is
// 2 and the mask 0x3F, so the value is 2 with the marker dropped and 0x4002 with it kept.
std::optional<Vint> ebml_vint(const FileBytes& file, std::int64_t at, bool keep_marker)
{
    std::array<std::uint8_t, 8> bytes{};
    const std::size_t got = file.read_at(at, bytes.data(), bytes.size());
    // A first byte of zero has no marker bit, which would mean more than eight bytes; rejecting it
    // here also guarantees that the loop below ends.
    if (got == 0 || bytes[0] == 0)
        return std::nullopt;
    int length = 1;
    while ((bytes[0] & (0x80 >> (length - 1))) == 0)
        ++length;
    if (static_cast<std::size_t>(length) > got)
        return std::nullopt;
    // For a length of 8 this mask is 0: the first byte then holds only the marker, and `open`
    // depends wholly on the seven bytes after it.
    const unsigned value_bits = (0x80u >> (length - 1)) - 1;
    Vint vint{keep_marker ? bytes[0] : bytes[0] & value_bits, length, (bytes[0] & value_bits) == value_bits};
    for (int i = 1; i < length; ++i) {
        const std::uint8_t byte = bytes[static_cast<std::size_t>(i)];
        vint.value = vint.value << 8 | byte;
        vint.open = vint.open && byte == 0xFF;
    }
    return vint;
}

// The top-level elements of a Matroska Segment by their usual names.
std::string matroska_element_name(std::uint64_t id)
{
    switch (id) {
    case 0x1F43B675: return "Cluster";
    case 0x1C53BB6B: return "Cues";
    case 0x1654AE6B: return "Tracks";
    case 0x1549A966: return "Info";
    case 0x114D9B74: return "SeekHead";
    case 0x1254C367: return "Tags";
    case 0x1043A770: return "Chapters";
    case 0x1941A469: return "Attachments";
    default: {
        // An ID outside the table still has to be identifiable in the mismatch message, so it is
        // printed in hex with its marker, as it stands in the file.
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "element 0x%llX", static_cast<unsigned long long>(id));
        return text.data();
    }
    }
}

// Matroska's CRC-32 is the reflected IEEE one, stored little-endian.
std::uint32_t crc_of_range(const FileBytes& file, std::int64_t from, std::int64_t to, bool& complete)
{
    std::vector<std::uint8_t> chunk(CHUNK_BYTES);
    // The register starts at all ones and is inverted at the end, as this CRC requires; av_crc
    // does neither itself. An empty range therefore yields 0.
    std::uint32_t crc = UINT32_MAX;
    complete = true;
    while (from < to) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(to - from, CHUNK_BYTES));
        const std::size_t got = file.read_at(from, chunk.data(), want);
        if (got != want) {
            // The value returned after a short read covers only part of the range, so the caller
            // must look at `complete` before comparing it.
            complete = false;
            break;
        }
        crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), crc, chunk.data(), got);
        from += static_cast<std::int64_t>(got);
    }
    return crc ^ UINT32_MAX;
}

}  // namespace

// The demuxer skips Matroska's CRC-32 elements unread. A top-level element
// that opens with one (ffmpeg writes them into every element, clusters
// included) holds the CRC of the rest of its content.
MatroskaCrcs check_matroska_crcs(int descriptor, std::int64_t size)
{
    constexpr std::uint64_t EBML_HEADER = 0x1A45DFA3, SEGMENT = 0x18538067, VOID = 0xEC, CRC32 = 0xBF;
    const FileBytes file(descriptor, size);
    MatroskaCrcs found;
    const auto header_id = ebml_vint(file, 0, true);
    // The size starts where the ID ends, so it can be read only once the ID's length is known. The
    // same dependency shapes each ID and size pair below.
    const auto header_size = header_id ? ebml_vint(file, header_id->length, false) : std::nullopt;
    if (!header_id || header_id->value != EBML_HEADER || !header_size || header_size->open)
        return found;
    const std::int64_t segment_at = header_id->length + header_size->length + static_cast<std::int64_t>(header_size->value);
    const auto segment_id = ebml_vint(file, segment_at, true);
    const auto segment_size = segment_id ? ebml_vint(file, segment_at + segment_id->length, false) : std::nullopt;
    if (!segment_id || segment_id->value != SEGMENT || !segment_size)
        return found;
    std::int64_t at = segment_at + segment_id->length + segment_size->length;
    // A segment of open size runs to the end of the file; a declared size is cut to the file's
    // end, so a truncated file is still walked as far as it goes.
    const std::int64_t end = segment_size->open
                                 ? size
                                 : std::min<std::int64_t>(size, at + static_cast<std::int64_t>(segment_size->value));
    while (at < end) {
        const auto id = ebml_vint(file, at, true);
        const auto length = id ? ebml_vint(file, at + id->length, false) : std::nullopt;
        if (!id || !length)
            return found;
        const std::int64_t content = at + id->length + length->length;
        // An open size gives no position for the next element, and one reaching past `end` has
        // incomplete content, so the walk stops here. Counting the element without a CRC leaves
        // `elements` above `crc_elements`.
        if (found.elements >= MAX_MATROSKA_ELEMENTS || length->open ||
            content + static_cast<std::int64_t>(length->value) > end) {
            ++found.elements;  // it and what follows are not covered
            return found;
        }
        const std::int64_t next = content + static_cast<std::int64_t>(length->value);
        std::array<std::uint8_t, 2> crc_head{};
        // Void elements are padding and are stepped over uncounted, so they do not look like
        // elements lacking a CRC.
        if (id->value != VOID) {
            ++found.elements;
            // The CRC element takes six bytes: one of ID, one of size (0x84, meaning 4) and four
            // of checksum. With a 4-byte ID and 1-byte size at 100, content starts at 105, the
            // stored CRC is at 107, and a content of 10 bytes is hashed from 111 to 115.
            if (length->value >= 6 && file.read_at(content, crc_head.data(), 2) == 2 && crc_head[0] == CRC32 &&
                crc_head[1] == 0x84) {
                bool complete = false;
                const std::uint32_t crc = crc_of_range(file, content + 6, next, complete);
                if (!complete)
                    return found;
                if (crc != file.le32_at(content + 2))
                    throw std::runtime_error("Container: the CRC-32 of the " + matroska_element_name(id->value) +
                                             " at byte " + std::to_string(at) + " does not match its content");
                ++found.crc_elements;
            }
        }
        at = next;
    }
    return found;
}

// BWF MetaEdit and the tools that follow it store the MD5 of a WAV's audio,
// the data chunk's bytes as they are, in a chunk named 'MD5 '.
bool check_wav_md5(int descriptor, std::int64_t size)
{
    const FileBytes file(descriptor, size);
    std::array<std::uint8_t, 12> riff{};
    if (file.read_at(0, riff.data(), riff.size()) != riff.size() || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return false;
    // Both are gathered before any hashing because the digest chunk may come before or after the
    // audio.
    std::optional<std::array<std::uint8_t, 16>> stored;
    std::int64_t data_at = -1;
    std::int64_t data_size = 0;
    for (std::int64_t at = 12; at + 8 <= size;) {
        std::array<std::uint8_t, 4> id{};
        if (file.read_at(at, id.data(), id.size()) != id.size())
            break;
        const auto chunk_size = static_cast<std::int64_t>(file.le32_at(at + 4));
        // Another size under this name is not a raw MD5 digest and is passed over. If several
        // chunks qualify, the last one counts, whereas for the audio the first data chunk does.
        if (std::memcmp(id.data(), "MD5 ", 4) == 0 && chunk_size == 16) {
            std::array<std::uint8_t, 16> digest{};
            if (file.read_at(at + 8, digest.data(), digest.size()) == digest.size())
                stored = digest;
        } else if (std::memcmp(id.data(), "data", 4) == 0 && data_at < 0) {
            data_at = at + 8;
            // A declared size beyond the file's end is cut to the bytes present, so the hash then
            // covers what is there.
            data_size = std::min(chunk_size, size - data_at);
        }
        // RIFF chunks are padded to an even length and the pad byte is not part of the size: a
        // chunk of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + chunk_size + (chunk_size & 1);
    }
    if (!stored || data_at < 0)
        return false;
    std::unique_ptr<AVMD5, Md5Free> md5(av_md5_alloc());
    if (!md5)
        throw std::bad_alloc();
    av_md5_init(md5.get());
    std::vector<std::uint8_t> chunk(CHUNK_BYTES);
    for (std::int64_t from = data_at; from < data_at + data_size;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(data_at + data_size - from, CHUNK_BYTES));
        const std::size_t got = file.read_at(from, chunk.data(), want);
        // Without all the audio bytes there is no digest to compare, so this counts as not checked
        // instead of as a mismatch.
        if (got != want)
            return false;
        av_md5_update(md5.get(), chunk.data(), got);
        from += static_cast<std::int64_t>(got);
    }
    std::array<std::uint8_t, 16> actual{};
    av_md5_final(md5.get(), actual.data());
    if (actual != *stored)
        throw std::runtime_error("Container: the audio data does not match the MD5 stored in the 'MD5 ' chunk");
    // True means that a stored digest was found and matched; false says only that no comparison
    // took place.
    return true;
}

}  // namespace tavrel
