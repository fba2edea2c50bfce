#include "readers/media_info.h"

#include "core/content_file.h"

#include <MediaInfo/MediaInfo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <linux/landlock.h>
#include <mutex>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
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

// The ruleset attribute as newer kernels know it; Debian's headers stop at
// the file-system rights, and the kernel takes the prefix it understands.
struct RulesetAttr {
    std::uint64_t handled_access_fs;
    std::uint64_t handled_access_net;
    std::uint64_t scoped;
};

constexpr std::uint64_t NET_BIND_TCP = 1ULL << 0;
constexpr std::uint64_t NET_CONNECT_TCP = 1ULL << 1;
constexpr std::uint64_t SCOPE_ABSTRACT_UNIX_SOCKET = 1ULL << 0;

// Denies the calling thread, and only it, every file-system access by path
// and, where the kernel can, TCP connections and abstract sockets. Reports
// what it could deny; nothing at all where Landlock is missing.
MediaConfinement confine_this_thread()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return {};
    RulesetAttr attr{};
    attr.handled_access_fs = (1ULL << 13) - 1;  // execute .. make_sym
    if (abi >= 2) attr.handled_access_fs |= 1ULL << 13;  // refer
    if (abi >= 3) attr.handled_access_fs |= 1ULL << 14;  // truncate
    if (abi >= 5) attr.handled_access_fs |= 1ULL << 15;  // ioctl on devices
    std::size_t size = sizeof attr.handled_access_fs;
    if (abi >= 4) {
        attr.handled_access_net = NET_BIND_TCP | NET_CONNECT_TCP;
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 6) {
        attr.scoped = SCOPE_ABSTRACT_UNIX_SOCKET;
        size = sizeof attr;
    }
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, size, 0);
    if (ruleset < 0)
        return {};
    // Required for an unprivileged thread; it also only affects this thread.
    const bool confined = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                          ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(static_cast<int>(ruleset));
    if (!confined)
        return {};
    return {true, abi >= 4};
}

// MediaInfo follows references inside the files it parses: an HLS playlist,
// a DASH manifest, a DCP or a QuickTime reference movie names other files or
// URLs, and the library opens them itself, a FIFO (which blocks) or a web
// address (a connection) included, with no option to stop it. So the parse
// runs on a thread of its own that can open nothing by path and, on kernels
// that allow it, connect nowhere; the file itself arrives through a
// descriptor opened before. The caller waits for it, so nothing runs
// concurrently; the price is about a millisecond per file, most of it glibc
// setting up a malloc arena for the new thread (bench/media_read.sh).
template <typename Work>
void run_confined(Work&& work)
{
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            confine_this_thread();
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The library's global tables are built by its first object, reading what it
// needs while it still may; later objects, on confined threads, reuse them.
void initialise_library()
{
    static std::once_flag once;
    std::call_once(once, [] { MediaInfo warm_up; });
}

}  // namespace

MediaConfinement media_reader_confinement()
{
    MediaConfinement confined;
    std::thread probe([&] { confined = confine_this_thread(); });
    probe.join();
    return confined;
}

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

    initialise_library();
    std::vector<MediaTrack> tracks;
    run_confined([&] {
        MediaInfo info;
        parse(info, file, static_cast<std::uint64_t>(status.st_size));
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
    });
    return tracks;
}

}  // namespace tavrel
