#include "formats/media/media_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view TYPESCRIPT[] = {"ts"};
constexpr std::string_view AUDIO[] = {"mp3", "wav", "m4a", "flac", "aac", "ogg", "wma", "amr", "aiff", "opus"};
constexpr std::string_view OTHER_AUDIO[] = {"mid", "midi", "ra", "ape"};
constexpr std::string_view MP2[] = {"mp2"};
constexpr std::string_view VIDEO[] = {"mp4", "mkv", "mov", "avi", "webm", "m4v", "flv", "3gp"};
constexpr std::string_view OTHER_VIDEO[] = {"wmv", "rmvb", "divx", "vob"};
constexpr std::string_view HEVC[] = {"hevc"};

constexpr std::string_view TEXT_STEPS[] = {"text"};

// These keys add the scan's media check and the player to the media block.
constexpr FormatRow ROWS[] = {
    // "ts" is a video container to the scan, the preview and the icon, and
    // TypeScript to the metadata engine; the preview shows it as text when
    // the player cannot have it.
    {.name = "transport stream", .keys = TYPESCRIPT, .block = "text", .check = "media",
     .preview = TEXT_STEPS, .icon = Icon::video, .plays = true},
    {.name = "audio", .keys = AUDIO, .check = "media", .icon = Icon::audio, .plays = true},
    {.name = "other audio", .keys = OTHER_AUDIO, .icon = Icon::audio, .plays = true},
    {.name = "mpeg audio layer 2", .keys = MP2, .icon = Icon::gear, .plays = true},
    {.name = "video", .keys = VIDEO, .check = "media", .icon = Icon::video, .plays = true},
    {.name = "other video", .keys = OTHER_VIDEO, .icon = Icon::video, .plays = true},
    {.name = "hevc stream", .keys = HEVC, .icon = Icon::gear, .plays = true},
};

}  // namespace

const FormatRows MEDIA_ROWS{"media", ROWS};

}  // namespace tavrel
