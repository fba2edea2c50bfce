// Compares the two ways of driving MediaInfo: our adapter, which feeds the
// file through the library's buffer interface on a confined thread, and the
// library's own file reader (MediaInfo::Open with the path) on this thread.
// For every file it prints the time per parse of each and every parameter,
// of all those the library lists (Info_Parameters), on which they disagree.
// Parameters about the file's name, folder and dates are left out: a reader
// fed by buffer has no path to report them from, and the program takes them
// from the file system instead.
//
//   tavrel-bench-media-read [-n REPEATS] FILE...

#include "core/utf8.h"
#include "formats/media/media_block.h"
#include "readers/media_info.h"

#include <MediaInfo/MediaInfo.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <sstream>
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

// UTF-8, as the adapter returns its values.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t wide : text)
        tavrel::append_utf8(out, static_cast<char32_t>(wide));
    return out;
}

// Every parameter name of each kind, as the library lists them.
std::map<std::string, std::vector<std::string>> every_parameter()
{
    std::map<std::string, std::vector<std::string>> names;
    std::wistringstream lines(MediaInfoLib::MediaInfo::Option_Static(L"Info_Parameters"));
    std::wstring line;
    std::string kind;
    bool heading = true;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.empty()) {
            heading = true;
            continue;
        }
        std::string name = narrow(line.substr(0, line.find(L' ')));
        if (heading) {
            kind = name;
            heading = false;
            continue;
        }
        static const char* const PATH_FACTS[] = {"CompleteName", "FolderName", "FileName", "FileExtension",
                                                 "File_Created", "File_Modified", "FileNameExtension", "Inform"};
        // How many parameters the general track has: the path facts count too.
        if (kind == "General" && name == "Count")
            continue;
        bool about_path = false;
        for (const char* fact : PATH_FACTS)
            about_path = about_path || name.rfind(fact, 0) == 0;
        if (!about_path && !name.empty())
            names[kind].push_back(name);
    }
    return names;
}

const std::map<std::string, std::vector<std::string>>& parameters()
{
    static const auto names = every_parameter();
    return names;
}

std::vector<std::string_view> views_of(const std::string& kind)
{
    std::vector<std::string_view> out;
    const auto found = parameters().find(kind);
    if (found != parameters().end())
        for (const auto& name : found->second)
            out.push_back(name);
    return out;
}

std::span<const std::string_view> all_fields(std::string_view kind)
{
    static const std::map<std::string, std::vector<std::string_view>> views = [] {
        std::map<std::string, std::vector<std::string_view>> out;
        for (const auto& [kind_name, names] : parameters())
            out[kind_name] = views_of(kind_name);
        return out;
    }();
    const auto found = views.find(std::string(kind));
    if (found == views.end())
        return {};
    return found->second;
}

// The library's own reader, asked for the same parameters.
std::vector<tavrel::MediaTrack> open_by_path(const std::string& path)
{
    MediaInfoLib::MediaInfo info;
    info.Open(std::wstring(path.begin(), path.end()));
    std::vector<tavrel::MediaTrack> tracks;
    for (const auto& [kind, word] : KINDS) {
        for (std::size_t i = 0; i < info.Count_Get(kind); ++i) {
            auto& track = tracks.emplace_back();
            track.kind = word;
            for (const auto name : all_fields(word))
                track.fields.emplace_back(
                    std::string(name), narrow(info.Get(kind, i, std::wstring(name.begin(), name.end()))));
        }
    }
    return tracks;
}

std::vector<tavrel::MediaTrack> open_by_buffer(const std::string& path)
{
    return tavrel::read_media_tracks(path, all_fields);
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
    int files = 0;
    int differing_files = 0;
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
        ++files;
        const int before = disagreements;
        const double buffer_ms = milliseconds_per_parse(open_by_buffer, path, repeats);
        const double path_ms = milliseconds_per_parse(open_by_path, path, repeats);
        total_buffer += buffer_ms;
        total_path += path_ms;
        const char* name = std::strrchr(argv[a], '/') ? std::strrchr(argv[a], '/') + 1 : argv[a];
        std::printf("%-40s %12.3f %12.3f\n", name, buffer_ms, path_ms);
        if (by_buffer.size() != by_path.size()) {
            std::printf("  differs: %zu tracks by buffer, %zu by path\n", by_buffer.size(), by_path.size());
            ++disagreements;
            ++differing_files;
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
        if (disagreements != before)
            ++differing_files;
    }
    std::printf("%-40s %12.3f %12.3f\n", "total", total_buffer, total_path);
    std::printf("fields that differ: %d in %d of %d files\n", disagreements, differing_files, files);
    return 0;
}
