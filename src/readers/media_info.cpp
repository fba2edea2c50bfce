#include "readers/media_info.h"

#include "core/content_file.h"

#include <MediaInfo/MediaInfo.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrel {
namespace {

using MediaInfoLib::MediaInfo;
using MediaInfoLib::stream_t;

constexpr std::pair<stream_t, std::string_view> KINDS[] = {
    {MediaInfoLib::Stream_General, "General"}, {MediaInfoLib::Stream_Video, "Video"},
    {MediaInfoLib::Stream_Audio, "Audio"},     {MediaInfoLib::Stream_Text, "Text"},
    {MediaInfoLib::Stream_Other, "Other"},     {MediaInfoLib::Stream_Image, "Image"},
    {MediaInfoLib::Stream_Menu, "Menu"},
};

// The library is handed seven MPEG-TS packets at a time, the unit of its own
// buffer example. Larger pieces lose fields: given a small transport stream
// in one or two big pieces, MediaInfo 23.04 no longer reports its audio
// sampling rate and bit rate. bench/media_read.sh compares every field with
// the library's own file reader.
constexpr std::size_t READ_SIZE = 7 * 188;
constexpr std::size_t BLOCK_SIZE = 50 * READ_SIZE;

// MediaInfo's strings are wide (built with UNICODE); parameter names are ASCII.
std::wstring widen_ascii(std::string_view text) { return {text.begin(), text.end()}; }

std::string to_utf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wide : text) {
        auto c = static_cast<std::uint32_t>(wide);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Feeds the file to MediaInfo through its buffer interface. The library never
// sees the path, so it cannot open a FIFO that replaced the file, walk a
// directory, fetch a URL or follow a reference to another file, and file
// names need no conversion to the locale's encoding.
void parse(MediaInfo& info, ContentFile& file, std::uint64_t size)
{
    if (info.Open_Buffer_Init(size, 0) == 0)
        throw std::runtime_error("MediaInfo could not open the file");
    // A parser that keeps asking for data it was already given cannot make
    // the loop run forever: the library's own reader reads each byte about
    // once, so several passes over the file are far beyond any real need.
    const std::uint64_t budget = 8 * size + (std::uint64_t{1} << 20);
    std::uint64_t fed = 0;
    // The file is read in large blocks and handed over in small pieces: one
    // system call per block, and the pieces the parsers need.
    std::vector<char> block(BLOCK_SIZE);
    std::size_t held = 0;
    std::size_t at = 0;
    for (;;) {
        if (at == held) {
            held = file.read(block.data(), block.size());
            at = 0;
            if (held == 0)
                break;
        }
        const std::size_t piece = std::min(READ_SIZE, held - at);
        const std::size_t status = info.Open_Buffer_Continue(
            reinterpret_cast<const ZenLib::int8u*>(block.data() + at), piece);
        at += piece;
        fed += piece;
        if ((status & 0x08) != 0 || fed > budget)  // bit 3: no more data needed
            break;
        const ZenLib::int64u target = info.Open_Buffer_Continue_GoTo_Get();
        if (target == static_cast<ZenLib::int64u>(-1))
            continue;
        if (target >= size)  // nothing to read there
            break;
        if (::lseek(file.descriptor(), static_cast<off_t>(target), SEEK_SET) < 0)
            break;
        held = at = 0;
        info.Open_Buffer_Init(size, target);
    }
    info.Open_Buffer_Finalize();
}

}  // namespace

std::string_view MediaTrack::field(std::string_view name) const
{
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return {};
}

std::vector<MediaTrack> read_media_tracks(const std::string& path, MediaFieldNames wanted)
{
    ContentFile file(path);  // refuses FIFOs, sockets and devices
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0)
        throw std::runtime_error("MediaInfo could not open the file");
    if (S_ISDIR(status.st_mode))
        throw std::runtime_error("MediaInfo could not open the file: it is a directory");
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error("MediaInfo could not open the file: not a regular file");

    MediaInfo info;
    parse(info, file, static_cast<std::uint64_t>(status.st_size));

    std::vector<MediaTrack> tracks;
    for (const auto& [kind, word] : KINDS) {
        const std::size_t count = info.Count_Get(kind);
        std::span<const std::string_view> names;
        if (wanted)
            names = wanted(word);
        for (std::size_t index = 0; index < count; ++index) {
            MediaTrack& track = tracks.emplace_back();
            track.kind = word;
            for (const std::string_view name : names)
                track.fields.emplace_back(std::string(name),
                                          to_utf8(info.Get(kind, index, widen_ascii(name))));
        }
    }
    return tracks;
}

}  // namespace tavrel
