#pragma once

#include <cstdint>

// Checksums that containers store and libavformat's demuxers do not
// compare, read again from the file once its streams have decoded. Part of
// the media decoder module.

namespace tavrel {

// Matroska's top-level elements (Void filler aside), and how many of them
// opened with a CRC-32 element that matched the rest of their content.
struct MatroskaCrcs {
    std::uint64_t elements = 0;
    std::uint64_t crc_elements = 0;
};

// Compares the CRC-32 element of every top-level element of the Matroska
// file open at `descriptor`, `size` bytes long. Throws naming the first
// element whose CRC does not match. An element of open size ends the walk,
// counted as not covered.
MatroskaCrcs check_matroska_crcs(int descriptor, std::int64_t size);

// Compares a WAV's 'MD5 ' chunk with the MD5 of its data chunk: true when
// they match, false when the file has no such chunk. Throws when they differ.
bool check_wav_md5(int descriptor, std::int64_t size);

}  // namespace tavrel
