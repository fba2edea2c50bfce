#include "readers/media_info.h"

#include "core/content_file.h"
#include "core/landlock.h"
#include "core/path_text.h"
#include "core/utf8.h"

#include <MediaInfo/MediaInfo.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <limits>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <sys/stat.h>
#include <string>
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

// What the library's own file reader starts with before a parser says how
// much it wants next, and the forward jump it reads through instead of
// seeking.
constexpr std::size_t FIRST_READ = 64 * 1024;
constexpr std::uint64_t NO_JUMP = 128 * 1024;
// How much of a file that no parser takes is handed to all parsers at once
// for the general track: they keep about fifteen copies.
constexpr std::uint64_t UNKNOWN_FILE_BYTES = 1024 * 1024;
// A parser may ask for any amount; no single piece is allowed to exceed this.
constexpr std::size_t LARGEST_READ = 16 * 1024 * 1024;

// The parser MediaInfo's own file reader tries first for a file-name
// extension, before it tries every parser in turn: the library's format table
// as bench/mediainfo_extensions.sh prints it for MediaInfoLib 23.04. Without
// it the buffer interface runs all parsers at once, and their results
// differ: an .odt comes out as "ZIP / ZIP", a transport stream loses its audio
// parameters, an AAC file behind an ID3 tag has no stream at all.
constexpr std::pair<std::string_view, std::wstring_view> FIRST_PARSERS[] = {
    {"264", L"Avc"}, {"265", L"Hevc"}, {"3g2", L"Mpeg4"}, {"3ga", L"Mpeg4"},
    {"3gp", L"Mpeg4"}, {"3gpa", L"Mpeg4"}, {"3gpp", L"Mpeg4"}, {"3gpp2", L"Mpeg4"},
    {"7z", L"7z"}, {"aa3", L"OpenMG"}, {"aac", L"Adts"}, {"aacp", L"Adts"},
    {"aaf", L"Aaf"}, {"ac3", L"Ac3"}, {"ac4", L"Ac4"}, {"ace", L"Ace"},
    {"act", L"Riff"}, {"adts", L"Adts"}, {"aif", L"Riff"}, {"aifc", L"Riff"},
    {"aiff", L"Riff"}, {"als", L"Als"}, {"amr", L"Amr"}, {"amv", L"Riff"},
    {"ape", L"Ape"}, {"aqt", L"Other"}, {"ari", L"ArriRaw"}, {"asc", L"Other"},
    {"asf", L"Wm"}, {"at3", L"OpenMG"}, {"at9", L"Riff"}, {"au", L"Au"},
    {"aud", L"Aptx100"}, {"aue", L"Aptx100"}, {"avc", L"Avc"}, {"avci", L"Mpeg4"},
    {"avcs", L"Mpeg4"}, {"avi", L"Riff"}, {"avif", L"Mpeg4"}, {"avis", L"Mpeg4"},
    {"bdm", L"Bdmv"}, {"bdmv", L"Bdmv"}, {"bmp", L"Bmp"}, {"bms", L"Bmp"},
    {"bpg", L"Bpg"}, {"braw", L"Mpeg4"}, {"caf", L"Caf"}, {"cda", L"Riff"},
    {"cin", L"Dpx"}, {"clpi", L"Bdmv"}, {"dat", L"Cdxa"}, {"dd+", L"Ac3"},
    {"dde", L"Aes3"}, {"dds", L"Dds"}, {"dff", L"Dsdiff"}, {"dfxp", L"TTML"},
    {"dif", L"DvdDif"}, {"divx", L"Riff"}, {"dll", L"Mz"}, {"docx", L"Zip"},
    {"dpg", L"Dpg"}, {"dpx", L"Dpx"}, {"drc", L"Dirac"}, {"dsf", L"Dsf"},
    {"dts", L"Dts"}, {"dtshd", L"Dts"}, {"dtshdma", L"Dts"}, {"dv", L"DvdDif"},
    {"dvr-ms", L"Wm"}, {"eac3", L"Ac3"}, {"ec3", L"Ac3"}, {"evo", L"MpegPs"},
    {"exe", L"Mz"}, {"exr", L"Exr"}, {"f4a", L"Mpeg4"}, {"f4b", L"Mpeg4"},
    {"f4v", L"Mpeg4"}, {"fla", L"Flac"}, {"flac", L"Flac"}, {"flc", L"Flic"},
    {"fli", L"Flic"}, {"flv", L"Flv"}, {"gif", L"Gif"}, {"gis", L"Gif"},
    {"gvi", L"Riff"}, {"gxf", L"Gxf"}, {"h264", L"Avc"}, {"h265", L"Hevc"},
    {"h3d", L"Jpeg"}, {"heic", L"Mpeg4"}, {"heics", L"Mpeg4"}, {"heif", L"Mpeg4"},
    {"hevc", L"Hevc"}, {"ico", L"Ico"}, {"ifo", L"Dvdv"}, {"isma", L"Mpeg4"},
    {"ismt", L"Mpeg4"}, {"ismv", L"Mpeg4"}, {"iso", L"Iso9660"}, {"it", L"ImpulseTracker"},
    {"ivf", L"Ivf"}, {"jng", L"Jng"}, {"jp2", L"Jpeg"}, {"jpe", L"Jpeg"},
    {"jpeg", L"Jpeg"}, {"jpg", L"Jpeg"}, {"jpm", L"Mpeg4"}, {"jps", L"Jpeg"},
    {"jpx", L"Mpeg4"}, {"k3g", L"Mpeg4"}, {"kar", L"Riff"}, {"la", L"La"},
    {"lxf", L"Lxf"}, {"m1a", L"Mpega"}, {"m1v", L"Mpegv"}, {"m2a", L"Mpega"},
    {"m2p", L"MpegPs"}, {"m2s", L"MpegTs"}, {"m2t", L"MpegTs"}, {"m2ts", L"Bdav"},
    {"m2v", L"Mpegv"}, {"m3u8", L"Hls"}, {"m4a", L"Mpeg4"}, {"m4b", L"Mpeg4"},
    {"m4p", L"Mpeg4"}, {"m4r", L"Mpeg4"}, {"m4s", L"MpegTs"}, {"m4t", L"MpegTs"},
    {"m4v", L"Mpeg4"}, {"mac", L"Ape"}, {"mid", L"Riff"}, {"midi", L"Riff"},
    {"mk3d", L"Mk"}, {"mka", L"Mk"}, {"mks", L"Mk"}, {"mkv", L"Mk"},
    {"mlp", L"Ac3"}, {"mng", L"Mng"}, {"mod", L"Module"}, {"mov", L"Mpeg4"},
    {"mp+", L"MpcSv8"}, {"mp1", L"Mpega"}, {"mp1v", L"Mpegv"}, {"mp2", L"Mpega"},
    {"mp2v", L"Mpegv"}, {"mp3", L"Mpega"}, {"mp4", L"Mpeg4"}, {"mp4v", L"Mpeg4"},
    {"mpa", L"Mpega"}, {"mpa1", L"Mpega"}, {"mpa2", L"Mpega"}, {"mpc", L"Mpc"},
    {"mpd", L"DashMpd"}, {"mpeg", L"MpegPs"}, {"mpg", L"MpegPs"}, {"mpgv", L"Mpegv"},
    {"mpls", L"Bdmv"}, {"mpo", L"Jpeg"}, {"mpv", L"Mpegv"}, {"mqv", L"Mpeg4"},
    {"mts", L"Bdav"}, {"mtv", L"Other"}, {"mxf", L"Mxf"}, {"nsv", L"Nsv"},
    {"nut", L"Nut"}, {"ods", L"Zip"}, {"odt", L"Zip"}, {"oga", L"Ogg"},
    {"ogg", L"Ogg"}, {"ogm", L"Ogg"}, {"ogv", L"Ogg"}, {"ogx", L"Ogg"},
    {"oma", L"OpenMG"}, {"omg", L"OpenMG"}, {"opus", L"Ogg"}, {"pcx", L"pcx"},
    {"pdf", L"Pdf"}, {"pmp", L"Pmp"}, {"png", L"Png"}, {"pns", L"Png"},
    {"psd", L"Psd"}, {"pss", L"MpegPs"}, {"ptx", L"Ptx"}, {"qcp", L"Riff"},
    {"qt", L"Mpeg4"}, {"ra", L"Rm"}, {"rar", L"Rar"}, {"rm", L"Rm"},
    {"rmvb", L"Rm"}, {"s3m", L"S3m"}, {"sami", L"Sami"}, {"sc2", L"SCC"},
    {"scc", L"SCC"}, {"skm", L"Skm"}, {"smi", L"Sami"}, {"so", L"Elf"},
    {"spdif", L"Spdif"}, {"spx", L"Ogg"}, {"srt", L"SubRip"}, {"ssa", L"Other"},
    {"ssif", L"Bdav"}, {"stl", L"N19"}, {"swf", L"Swf"}, {"tga", L"Tga"},
    {"thd", L"Ac3"}, {"tif", L"Tiff"}, {"tiff", L"Tiff"}, {"tmf", L"MpegTs"},
    {"tp", L"MpegTs"}, {"trp", L"MpegTs"}, {"ts", L"MpegTs"}, {"ttml", L"TTML"},
    {"txt", L"Other"}, {"ty", L"MpegTs"}, {"vc1", L"Vc1"}, {"vob", L"MpegPs"},
    {"vqf", L"TwinVQ"}, {"vr", L"Ac3"}, {"vro", L"MpegPs"}, {"vtt", L"WebVTT"},
    {"w64", L"Riff"}, {"wav", L"Riff"}, {"webm", L"Mkv"}, {"wma", L"Wm"},
    {"wmv", L"Wm"}, {"wtv", L"Wtv"}, {"wv", L"Wvpk"}, {"wvc", L"Wvpk"},
    {"xlsx", L"Zip"}, {"xm", L"ExtendedModule"}, {"y4m", L"Y4m"}, {"zip", L"Zip"},
};

// The parsers the library's own reader then tries one after another, each
// from the start of the file, until one takes it. MPEG audio comes before the archives: MediaInfo 23.04 reports the
// MP3 stored in an otherwise plain ZIP (a presentation with a sound) as MPEG
// audio, as the comparison bench shows. (Its two transport-stream variants for Blu-ray and TSP packets
// cannot be asked for by name and are left out.) Handing the buffer
// interface all parsers at once instead costs fifteen times the size of an
// unrecognised file below 16 MiB, each parser keeping its own copy.
constexpr std::wstring_view PARSER_ORDER[] = {
    L"Aaf", L"Bdmv", L"Cdxa", L"DashMpd", L"DcpAm", L"DcpCpl", L"DcpPkl", L"DvDif", L"Dvdv", L"Dxw", L"Flv",
    L"Gxf", L"HdsF4m", L"Hls", L"Ibi", L"Ism", L"Ivf", L"Lxf", L"Mk", L"MiXml", L"Mpeg4", L"MpegPs", L"MpegTs",
    L"Mpli", L"Mxf", L"Nsv", L"Nut", L"Ogg", L"P2_Clip", L"Pmp", L"Ptx", L"Riff", L"Rm", L"SequenceInfo",
    L"Skm", L"Swf", L"Wm", L"Wtv", L"Xdcam_Clip", L"Dpg", L"Av1", L"Avc", L"Hevc", L"AvsV", L"Dirac", L"Flic",
    L"Mpeg4v", L"Mpegv", L"Vc1", L"Vc3", L"Y4m", L"Adts", L"Ac3", L"Ac4", L"SmpteSt0337", L"Als", L"Amr",
    L"Amv", L"Ape", L"Aptx100", L"Au", L"Caf", L"Dsf", L"Dsdiff", L"Dts", L"DtsUhd", L"Flac", L"It", L"La",
    L"Midi", L"Mod", L"Mpc", L"MpcSv8", L"OpenMG", L"Rkau", L"Tak", L"S3m", L"Tta", L"TwinVQ", L"Wvpk", L"Xm",
    L"N19", L"PAC", L"PDF", L"SCC", L"SDP", L"SubRip", L"Teletext", L"TTML", L"OtherText", L"Arri Raw", L"Bmp",
    L"Bpg", L"Dds", L"Dpx", L"Gif", L"Ico", L"Jpeg", L"PCX", L"Png", L"Psd", L"Tiff", L"WebP", L"Mpega", L"Ace", L"7z",
    L"Bzip2", L"Elf", L"Gzip", L"Iso9660", L"MachO", L"Mz", L"Rar", L"Tar", L"Zip", L"Other",
};

std::wstring first_parser(const std::string& path)
{
    const std::string key = extension_key(path);
    for (const auto& [extension, parser] : FIRST_PARSERS)
        if (extension == key)
            return std::wstring(parser);
    return {};
}

// MediaInfo's strings are wide (built with UNICODE); parameter names are ASCII.
std::wstring widen_ascii(std::string_view text) { return {text.begin(), text.end()}; }

std::string to_utf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wide : text)
        append_utf8(out, static_cast<char32_t>(wide));
    return out;
}

// Whether a parse that no parser took still ends with the library's
// summary of the file, and how much of the file it reads at most.
struct Reading {
    bool last_resort = false;
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
};

// Feeds the file to MediaInfo through its buffer interface. The library never
// sees the path, so it cannot open a FIFO that replaced the file, walk a
// directory, fetch a URL or follow a reference to another file, and file
// names need no conversion to the locale's encoding.
//
// The pieces follow the library's own file reader step by step, because the
// parsers behave differently otherwise: each piece is as large as the parser
// last asked for (the size hint), a forward jump of less than 128 KiB is read
// through rather than sought, a seek announces only the new offset, and the
// end of the file is a last, empty piece. Fed fixed pieces instead, a small
// transport stream loses its audio parameters. Returns whether the parser
// took the file.
bool parse(MediaInfo& info, ContentFile& file, std::uint64_t size, Reading reading = {})
{
    std::size_t wanted = FIRST_READ;
    info.Option(L"File_Buffer_Size_Hint_Pointer",
                std::to_wstring(reinterpret_cast<std::uintptr_t>(&wanted)));
    if (info.Open_Buffer_Init(size, 0) == 0)
        throw std::runtime_error("MediaInfo could not open the file");
    // A parser that keeps asking for data it was already given cannot make
    // the loop run forever: the library's own reader reads each byte about
    // once, so several passes over the file are far beyond any real need.
    const std::uint64_t budget = 8 * size + (std::uint64_t{1} << 20);
    std::uint64_t fed = 0;
    std::uint64_t position = 0;
    std::vector<char> buffer;
    std::size_t status = 0;
    for (;;) {
        const ZenLib::int64u target = info.Open_Buffer_Continue_GoTo_Get();
        if (target != static_cast<ZenLib::int64u>(-1)) {
            if (target >= size)  // nothing to read there
                break;
            if (!(target > position && target < position + NO_JUMP)) {
                if (::lseek(file.descriptor(), static_cast<off_t>(target), SEEK_SET) < 0)
                    break;
                position = target;
                info.Open_Buffer_Init(static_cast<ZenLib::int64u>(-1), target);
            }
        }
        if (wanted == 0)
            break;
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::uint64_t>({wanted, LARGEST_READ, size - std::min(size, position)}));
        if (buffer.size() < piece)
            buffer.resize(piece);
        const std::size_t got = file.read_full(buffer.data(), piece);
        position += got;
        fed += got;
        status = info.Open_Buffer_Continue(reinterpret_cast<const ZenLib::int8u*>(buffer.data()), got);
        if (got == 0 || (status & 0x08) != 0 || fed > budget)  // bit 3: finished
            break;
        if (fed >= reading.limit) {
            // The rest is skipped, not cut off: announced as a jump to the
            // end, the file keeps its whole size in the report.
            if (position < size)
                info.Open_Buffer_Init(static_cast<ZenLib::int64u>(-1), size);
            break;
        }
    }
    // As the library's own reader: a parser that did not take the file is
    // dropped unfinished, unless it is the last resort.
    const bool accepted = (status & 0x01) != 0;  // bit 0: accepted
    if (accepted || reading.last_resort)
        info.Open_Buffer_Finalize();
    return accepted;
}

// The names of the list that MediaInfoLib 23.04 does not know, as the probe
// below finds them. Probing costs about 16 ms, since each unknown name runs
// every parser at once, so the library this program is built against is
// spared it; a test compares the two on the installed library.
constexpr std::wstring_view KNOWN_LIBRARY = L"MediaInfoLib - v23.04";
constexpr std::wstring_view UNKNOWN_TO_KNOWN_LIBRARY[] = {L"DcpPkl", L"Ibi",  L"Mpli", L"SmpteSt0337",
                                                           L"DtsUhd", L"PAC", L"WebP", L"MachO"};

// A name the library does not know makes it fall back to all parsers at
// once, so each name of the list is tried once on a small WAV file, which
// no parser but RIFF takes alone: the names under which that file is taken
// anyway are unknown to this build of the library and are dropped.
std::vector<std::wstring> probed_parser_order()
{
    std::string wav = "RIFF";
    const auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav += static_cast<char>(v >> (8 * i)); };
    const auto u16 = [&](std::uint16_t v) { wav += static_cast<char>(v); wav += static_cast<char>(v >> 8); };
    u32(36 + 800);
    wav += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    wav += "data";
    u32(800);
    wav.append(800, '\x10');
    std::vector<std::wstring> known;
    for (const std::wstring_view name : PARSER_ORDER) {
        MediaInfo probe;
        probe.Option(L"File_ForceParser", std::wstring(name));
        probe.Open_Buffer_Init(wav.size(), 0);
        const std::size_t status =
            probe.Open_Buffer_Continue(reinterpret_cast<const ZenLib::int8u*>(wav.data()), wav.size());
        probe.Open_Buffer_Finalize();
        if ((status & 0x01) == 0 || name == L"Riff")
            known.emplace_back(name);
    }
    return known;
}

std::vector<std::wstring> listed_parser_order()
{
    std::vector<std::wstring> known;
    for (const std::wstring_view name : PARSER_ORDER)
        if (std::find(std::begin(UNKNOWN_TO_KNOWN_LIBRARY), std::end(UNKNOWN_TO_KNOWN_LIBRARY), name) ==
            std::end(UNKNOWN_TO_KNOWN_LIBRARY))
            known.emplace_back(name);
    return known;
}

// Denies the calling thread, and only it, every file-system access by path
// and, where the kernel can, TCP connections and abstract sockets. Reports
// what it could deny; nothing at all where Landlock is missing.
MediaConfinement confine_this_thread()
{
    const LandlockOutcome outcome = restrict_this_thread({.deny_reading = true});
    return {outcome.paths, outcome.network};
}

// MediaInfo follows references inside the files it parses: an HLS playlist,
// a DASH manifest, a DCP or a QuickTime reference movie names other files or
// URLs, and the library opens them itself, a FIFO (which blocks) or a web
// address (a connection) included, with no option to stop it. So every parse
// runs on one thread that can open nothing by path and, on kernels that
// allow it, connect nowhere; the file itself arrives through a descriptor
// opened before. The thread lives as long as the process: started by the
// first parse, it keeps its malloc arena and its confinement, where a thread
// per file cost about a millisecond and 245 page faults (bench/media_read.sh).
// Parses from several callers take turns on it; each caller waits for its own.
class ConfinedThread {
public:
    ConfinedThread() : owner_(::getpid()), thread_([this] { serve(); }) {}
    ~ConfinedThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    ConfinedThread(const ConfinedThread&) = delete;
    ConfinedThread& operator=(const ConfinedThread&) = delete;

    // Queues `work` for the thread and returns at once; its future tells
    // when it has run and hands on its failure.
    std::future<void> post(std::function<void()> work)
    {
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(task));
        }
        wake_.notify_all();
        return done;
    }

    MediaConfinement confinement()
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
        return confinement_;
    }

    pid_t owner() const { return owner_; }

private:
    void serve()
    {
        // Named so that a look at the process shows what it is, and so that a
        // crash handler can tell that the library was the one hit.
        ::pthread_setname_np(::pthread_self(), std::string(MEDIA_THREAD_NAME).c_str());
        // A stack overflow inside the library still finds a stack for the
        // process's crash handler; the setting is this thread's own.
        std::vector<char> alternate_stack(64 * 1024);
        stack_t stack{};
        stack.ss_sp = alternate_stack.data();
        stack.ss_size = alternate_stack.size();
        stack_t previous{};
        ::sigaltstack(&stack, &previous);
        // The thread's own stack comes back before this memory is freed: a
        // signal on the way out of the thread would otherwise run on freed
        // memory, and a runtime that unmaps the stack a thread ends with
        // (AddressSanitizer's does) would unmap a piece of the heap.
        struct RestoreStack {
            const stack_t& previous;
            ~RestoreStack() { ::sigaltstack(&previous, nullptr); }
        } const restore{previous};
        const MediaConfinement confined = confine_this_thread();
        std::unique_lock lock(mutex_);
        confinement_ = confined;
        started_ = true;
        ready_.notify_all();
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            std::packaged_task<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const pid_t owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ready_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool stopping_ = false;
    bool started_ = false;
    MediaConfinement confinement_;
    std::thread thread_;  // last: starts once everything above exists
};

// The process's one parsing thread, joined when the process exits. A child
// made by fork() has no copy of the thread, so it starts its own; the
// parent's object is left to the parent.
ConfinedThread& parsing_thread()
{
    static std::mutex guard;
    static std::unique_ptr<ConfinedThread> thread;
    std::lock_guard lock(guard);
    if (thread && thread->owner() != ::getpid())
        (void)thread.release();
    if (!thread)
        thread = std::make_unique<ConfinedThread>();
    return *thread;
}

// The library's global tables are built by its first object, reading what it
// needs while it still may; later objects, on the confined thread, reuse them.
void initialise_library()
{
    static std::once_flag once;
    std::call_once(once, [] { MediaInfo warm_up; });
}

constexpr std::string_view GENERAL_FIELDS[] = {"Format",      "Duration", "OverallBitRate", "Encoded_Date",
                                               "Tagged_Date", "FileSize", "IsTruncated"};
constexpr std::string_view VIDEO_FIELDS[] = {"Width",      "Height",            "Format",   "FrameRate", "BitDepth",
                                             "ColorSpace", "ChromaSubsampling", "ScanType", "HDR_Format"};
constexpr std::string_view AUDIO_FIELDS[] = {"Format",   "SamplingRate",     "Channel(s)", "BitRate",
                                             "BitDepth", "Compression_Mode", "Language"};
constexpr std::string_view TEXT_FIELDS[] = {"Format", "Language"};

}  // namespace

std::span<const std::string_view> media_report_fields(std::string_view kind)
{
    if (kind == "General") return GENERAL_FIELDS;
    if (kind == "Video") return VIDEO_FIELDS;
    if (kind == "Audio") return AUDIO_FIELDS;
    if (kind == "Text") return TEXT_FIELDS;
    return {};
}

std::vector<std::wstring> media_parser_order(bool probe)
{
    initialise_library();
    if (!probe && MediaInfo::Option_Static(L"Info_Version") == KNOWN_LIBRARY)
        return listed_parser_order();
    return probed_parser_order();
}

MediaConfinement media_reader_confinement()
{
    return parsing_thread().confinement();
}

std::string_view MediaTrack::field(std::string_view name) const
{
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return {};
}

namespace {

void rewind(ContentFile& file)
{
    if (::lseek(file.descriptor(), 0, SEEK_SET) != 0)
        throw std::runtime_error("MediaInfo could not read the file");
}

// Whether a parse found a format or any stream.
bool names_a_format(MediaInfo& info)
{
    if (!info.Get(MediaInfoLib::Stream_General, 0, L"Format").empty())
        return true;
    for (const auto& [kind, word] : KINDS)
        if (kind != MediaInfoLib::Stream_General && info.Count_Get(kind) > 0)
            return true;
    return false;
}

// The tracks of a file already opened and checked, read on the parsing thread.
std::vector<MediaTrack> parse_tracks(ContentFile& file, std::uint64_t size, const std::wstring& parser,
                                     MediaFieldNames wanted)
{
    std::vector<MediaTrack> tracks;
    std::optional<MediaInfo> chosen;
    // As the library's own reader: the extension's parser alone first,
    // then, if it does not take the file, every parser alone from the start.
    if (!parser.empty()) {
        chosen.emplace();
        chosen->Option(L"File_ForceParser", parser);
        if (!parse(*chosen, file, size))
            chosen.reset();
    }
    // Every parser alone is needed only where all parsers at once find
    // something: where they find nothing, no parser alone takes the file
    // either (so it went for all 6 000 files of this system that their
    // names do not settle, against the library's own Open), and their
    // general track (the size, the stream size: a small file is read
    // whole, a larger one only so far, and then lacks the stream size) is
    // the library's report of such a file. All at once, the parsers keep a
    // copy each, hence the bound on what they are given.
    std::optional<MediaInfo> everything;
    if (!chosen) {
        rewind(file);
        everything.emplace();
        parse(*everything, file, size, Reading{true, UNKNOWN_FILE_BYTES});
    }
    if (everything && names_a_format(*everything)) {
        static const std::vector<std::wstring> order = media_parser_order();  // made once, on this thread
        for (const std::wstring& next : order) {
            if (next == parser)
                continue;  // already tried
            rewind(file);
            chosen.emplace();
            chosen->Option(L"File_ForceParser", next);
            if (parse(*chosen, file, size))
                break;
            chosen.reset();
        }
    }
    // No parser alone took it: the report of all at once stands.
    MediaInfo& info = chosen ? *chosen : *everything;
    for (const auto& [kind, word] : KINDS) {
        const std::size_t count = info.Count_Get(kind);
        std::span<const std::string_view> names;
        if (wanted)
            names = wanted(word);
        for (std::size_t index = 0; index < count; ++index) {
            MediaTrack& track = tracks.emplace_back();
            track.kind = word;
            for (const std::string_view name : names)
                track.fields.emplace_back(std::string(name), to_utf8(info.Get(kind, index, widen_ascii(name))));
        }
    }
    return tracks;
}

// Opens and checks the file here, where opening by path is allowed, then
// queues its parse on the parsing thread. Every failure, this side's too,
// arrives through the future.
std::future<std::vector<MediaTrack>> start_reading(const std::string& path, MediaFieldNames wanted,
                                                   LibraryEntryHook entry = nullptr)
{
    auto result = std::make_shared<std::promise<std::vector<MediaTrack>>>();
    std::future<std::vector<MediaTrack>> tracks = result->get_future();
    try {
        auto file = std::make_shared<ContentFile>(path);  // refuses FIFOs, sockets and devices
        struct stat status {};
        if (::fstat(file->descriptor(), &status) != 0)
            throw std::runtime_error("MediaInfo could not open the file");
        if (S_ISDIR(status.st_mode))
            throw std::runtime_error("MediaInfo could not open the file: it is a directory");
        if (!S_ISREG(status.st_mode))
            throw std::runtime_error("MediaInfo could not open the file: not a regular file");
        initialise_library();
        const auto size = static_cast<std::uint64_t>(status.st_size);
        parsing_thread().post([file, size, parser = first_parser(path), wanted, result, entry] {
            try {
                if (entry)
                    entry(MEDIAINFO_LIBRARY);
                result->set_value(parse_tracks(*file, size, parser, wanted));
            } catch (...) {
                result->set_exception(std::current_exception());
            }
        });
    } catch (...) {
        result->set_exception(std::current_exception());
    }
    return tracks;
}

// A parse started before its first reader asked for it, and when.
struct PendingMediaReport {
    std::shared_future<std::vector<MediaTrack>> tracks;
    std::chrono::steady_clock::time_point started;
};

PendingMediaReport& pending_report(FileContext& file)
{
    return file.shared<PendingMediaReport>([&] {
        return PendingMediaReport{
            start_reading(file.path(), media_report_fields, file.library_entry_hook()).share(),
            std::chrono::steady_clock::now()};
    });
}

std::string seconds_text(std::chrono::milliseconds budget)
{
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, static_cast<double>(budget.count()) / 1000.0).ptr;
    return std::string(text, end) + " s";
}

}  // namespace

void start_media_tracks(FileContext& file)
{
    // A link found in a folder is never read through; the frames know it
    // from their own status reading and never ask for its tracks.
    struct stat status {};
    if (!read_file_status(file, status) || is_unfollowed_link(file, status))
        return;
    if (!file.left_out(MEDIAINFO_LIBRARY))
        pending_report(file);
}

const std::vector<MediaTrack>& media_tracks(FileContext& file)
{
    return file
        .shared<MediaReport>([&] {
            if (const std::string* failure = file.left_out(MEDIAINFO_LIBRARY))
                throw std::runtime_error(*failure);
            const PendingMediaReport& pending = pending_report(file);
            const std::chrono::milliseconds budget = file.library_budget();
            // The parsing thread cannot be stopped from outside: a parse
            // caught in a loop is reported, and the process that hosts it
            // decides what becomes of it.
            if (budget.count() > 0 &&
                pending.tracks.wait_until(pending.started + budget) == std::future_status::timeout) {
                const std::string failure = std::string(MEDIAINFO_LIBRARY) + " was stopped after " + seconds_text(budget);
                file.report_library_stall(MEDIAINFO_LIBRARY, failure);
                throw std::runtime_error(failure);
            }
            return MediaReport{pending.tracks.get()};
        })
        .tracks;
}

std::vector<MediaTrack> read_media_tracks(const std::string& path, MediaFieldNames wanted)
{
    return start_reading(path, wanted).get();
}

void prepare_media_library()
{
    initialise_library();
}

}  // namespace tavrel
