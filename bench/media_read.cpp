// Compares the two ways of driving MediaInfo: our adapter, which feeds the
// file through the library's buffer interface on a confined thread, and the
// library's own file reader (MediaInfo::Open with the path) on this thread. For every file it prints the time
// per parse of each and any field of the media block on which they disagree.
//
//   tavrel-bench-media-read [-n REPEATS] FILE...

#include "engine/media_block.h"
#include "readers/media_info.h"

#include <MediaInfo/MediaInfo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::pair<MediaInfoLib::stream_t, const char*> KINDS[] = {
    {MediaInfoLib::Stream_General, "General"}, {MediaInfoLib::Stream_Video, "Video"},
    {MediaInfoLib::Stream_Audio, "Audio"},     {MediaInfoLib::Stream_Text, "Text"},
    {MediaInfoLib::Stream_Other, "Other"},     {MediaInfoLib::Stream_Image, "Image"},
    {MediaInfoLib::Stream_Menu, "Menu"},
};

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The library's own reader, with the same parameters as the block asks for.
std::vector<tavrel::MediaTrack> open_by_path(const std::string& path)
{
    MediaInfoLib::MediaInfo info;
    info.Open(std::wstring(path.begin(), path.end()));
    std::vector<tavrel::MediaTrack> tracks;
    for (const auto& [kind, word] : KINDS) {
        for (std::size_t i = 0; i < info.Count_Get(kind); ++i) {
            auto& track = tracks.emplace_back();
            track.kind = word;
            for (const auto name : tavrel::media_block_fields(word))
                track.fields.emplace_back(
                    std::string(name), narrow(info.Get(kind, i, std::wstring(name.begin(), name.end()))));
        }
    }
    return tracks;
}

std::vector<tavrel::MediaTrack> open_by_buffer(const std::string& path)
{
    auto tracks = tavrel::read_media_tracks(path, tavrel::media_block_fields);
    for (auto& track : tracks)  // compare like with like: ASCII only
        for (auto& field : track.fields)
            for (char& c : field.second)
                if (static_cast<unsigned char>(c) >= 0x80)
                    c = '?';
    return tracks;
}

template <typename Read>
double milliseconds_per_parse(Read read, const std::string& path, int repeats)
{
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i)
        read(path);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / repeats;
}

}  // namespace

int main(int argc, char** argv)
{
    int repeats = 20;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
        repeats = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    double total_buffer = 0;
    double total_path = 0;
    int disagreements = 0;
    std::printf("%-40s %12s %12s\n", "file", "buffer ms", "path ms");
    for (int a = first; a < argc; ++a) {
        const std::string path = argv[a];
        std::vector<tavrel::MediaTrack> by_buffer;
        try {
            by_buffer = open_by_buffer(path);
        } catch (const std::exception& failure) {
            std::printf("%-40s refused: %s\n", path.c_str(), failure.what());
            continue;
        }
        const auto by_path = open_by_path(path);
        const double buffer_ms = milliseconds_per_parse(open_by_buffer, path, repeats);
        const double path_ms = milliseconds_per_parse(open_by_path, path, repeats);
        total_buffer += buffer_ms;
        total_path += path_ms;
        const char* name = std::strrchr(argv[a], '/') ? std::strrchr(argv[a], '/') + 1 : argv[a];
        std::printf("%-40s %12.3f %12.3f\n", name, buffer_ms, path_ms);
        if (by_buffer.size() != by_path.size()) {
            std::printf("  differs: %zu tracks by buffer, %zu by path\n", by_buffer.size(), by_path.size());
            ++disagreements;
            continue;
        }
        for (std::size_t t = 0; t < by_path.size(); ++t)
            for (std::size_t f = 0; f < by_path[t].fields.size(); ++f)
                if (by_path[t].fields[f] != by_buffer[t].fields[f]) {
                    std::printf("  differs: %s %s: \"%s\" by buffer, \"%s\" by path\n",
                                by_path[t].kind.c_str(), by_path[t].fields[f].first.c_str(),
                                by_buffer[t].fields[f].second.c_str(), by_path[t].fields[f].second.c_str());
                    ++disagreements;
                }
    }
    std::printf("%-40s %12.3f %12.3f\n", "total", total_buffer, total_path);
    std::printf("fields that differ: %d\n", disagreements);
    return 0;
}
