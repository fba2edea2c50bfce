#include "formats/media/media_family.h"

#include "formats/media/media_block.h"
#include "formats/media/media_check.h"
#include "formats/text/text_family.h"

namespace tavrel {

// The media block takes every file, whatever its key; it runs last, as a
// scan worker starts MediaInfo's parse ahead, and its entries come first.
const BlockHandler MEDIA_BLOCK{"media", media_block, "ParserWarning:MediaInfo", 10, true, true};
const CheckHandler MEDIA_CHECK{"media", check_media, "CORRUPT ❌", 60};

namespace {

constexpr std::string_view TYPESCRIPT[] = {"ts"};
constexpr std::string_view AUDIO[] = {"mp3", "wav", "m4a", "flac", "aac", "ogg", "wma", "amr", "aiff", "opus"};
constexpr std::string_view OTHER_AUDIO[] = {"mid", "midi", "ra", "ape"};
constexpr std::string_view MP2[] = {"mp2"};
constexpr std::string_view VIDEO[] = {"mp4", "mkv", "mov", "avi", "webm", "m4v", "flv", "3gp"};
constexpr std::string_view OTHER_VIDEO[] = {"wmv", "rmvb", "divx", "vob"};
constexpr std::string_view HEVC[] = {"hevc"};

const PreviewHandler* const TEXT_STEPS[] = {&TEXT_STEP};

// These keys add the scan's media check and the player to the media block.
const FormatRow ROWS[] = {
    // "ts" is a video container to the scan, the preview and the icon, and
    // TypeScript to the metadata engine; the preview shows it as text when
    // the player cannot have it.
    {.name = "transport stream", .keys = TYPESCRIPT, .block = &TEXT_BLOCK, .check = &MEDIA_CHECK,
     .preview = TEXT_STEPS, .icon = Icon::video, .plays = true},
    {.name = "audio", .keys = AUDIO, .check = &MEDIA_CHECK, .icon = Icon::audio, .plays = true},
    {.name = "other audio", .keys = OTHER_AUDIO, .icon = Icon::audio, .plays = true},
    {.name = "mpeg audio layer 2", .keys = MP2, .icon = Icon::gear, .plays = true},
    {.name = "video", .keys = VIDEO, .check = &MEDIA_CHECK, .icon = Icon::video, .plays = true},
    {.name = "other video", .keys = OTHER_VIDEO, .icon = Icon::video, .plays = true},
    {.name = "hevc stream", .keys = HEVC, .icon = Icon::gear, .plays = true},
};

const BlockHandler* const BLOCKS[] = {&MEDIA_BLOCK};
const CheckHandler* const CHECKS[] = {&MEDIA_CHECK};

}  // namespace

const FormatFamily MEDIA_FAMILY{"media", ROWS, BLOCKS, CHECKS};

}  // namespace tavrel
