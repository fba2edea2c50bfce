#pragma once

#include "core/file_context.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {

// The library's name where a scan does without it (FileContext::leave_out),
// and the name of the thread it parses on, by which a crash handler tells
// that the library was running when the process was hit.
inline constexpr std::string_view MEDIAINFO_LIBRARY = "MediaInfo";
inline constexpr std::string_view MEDIA_THREAD_NAME = "tavrel-media";

// One stream record of MediaInfo's report.
struct MediaTrack {
    // "General", "Video", "Audio", "Text", "Other", "Image" or "Menu".
    std::string kind;
    // The requested parameters with their raw values in UTF-8 ("Duration" in
    // milliseconds, not "Duration/String"); empty where the library has none.
    std::vector<std::pair<std::string, std::string>> fields;

    // The raw value of a requested parameter; empty when absent.
    std::string_view field(std::string_view name) const;
};

// The parameter names to read for tracks of one kind.
using MediaFieldNames = std::span<const std::string_view> (*)(std::string_view kind);

// MediaInfo's tracks of the file in the library's order: the general track,
// then the video, audio, text, other, image and menu tracks, each kind in
// stream order. Only regular files are read; directories and special files
// are refused. Throws with a message when the file cannot be read.
std::vector<MediaTrack> read_media_tracks(const std::string& path, MediaFieldNames wanted = nullptr);

// The parameters the program reads for tracks of a kind: what the media
// block's tables show and the truncation verdict the media check asks for.
std::span<const std::string_view> media_report_fields(std::string_view kind);

// The file's tracks with media_report_fields, parsed once per file: the
// metadata block and the integrity check of one FileContext share the parse,
// and either alone gets the same tracks. Throws as read_media_tracks does,
// and with the context's text when the file's scan does without MediaInfo.
// A parse that outlasts the context's library budget is reported to its
// stall sink, then fails with "MediaInfo was stopped after 10 s".
struct MediaReport {
    std::vector<MediaTrack> tracks;
};
const std::vector<MediaTrack>& media_tracks(FileContext& file);

// Starts that parse on the parsing thread and returns at once, so that the
// caller can read the file's other facts meanwhile; media_tracks then waits
// for it. Failures arrive through media_tracks, as if it had read alone.
void start_media_tracks(FileContext& file);

// The parsers tried one after another, in the library's order, on a file its
// extension does not settle. Names the installed library does not know are
// left out: the list kept for the library version this program is built
// against, or, for any other version or when `probe` is set, what the
// library itself answers when each name is tried.
std::vector<std::wstring> media_parser_order(bool probe = false);

// What this system lets the reader deny the library while it parses: opening
// files named inside the media (playlists, reference movies), and TCP
// connections to the addresses they name.
struct MediaConfinement {
    bool files = false;
    bool network = false;
};
MediaConfinement media_reader_confinement();

// Builds the library's global tables now, as its first parse would, without
// starting the parsing thread or reading any file of a scan: for a process
// that forks readers and wants them to share the tables.
void prepare_media_library();

}  // namespace tavrel
