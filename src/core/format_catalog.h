#pragma once

#include "core/availability.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tavrel {

// The catalog of format families: for each extension key, which metadata
// block, which integrity check, which preview steps and which list icon serve
// it. The frames (engine, integrity scan, preview planner, file list) take
// their key lists from here and keep only their own run orders; a new format
// is one row below plus its own block, check and step.

// The metadata engine's format blocks. The media block runs on every file,
// whatever its key, so it has no cell here.
enum class Block : unsigned char { none, workbook, docx, image, pdf, json, toml, zip, tar, csv, text };

// The integrity chain's links; `blocked` is the scan's refusal of executables,
// `none` leaves the file unsupported.
enum class Check : unsigned char {
    none, blocked, image, workbook, document, csv, pdf, media, zip, tar, json, toml, text
};

// The preview steps a key is listed for, as bits: a step that fails falls
// through to the next listed one, and the hex dump ends every routing.
enum class Preview : unsigned {
    none = 0,
    blocked = 1u << 0,
    media = 1u << 1,
    image = 1u << 2,
    table = 1u << 3,
    document = 1u << 4,
    pdf = 1u << 5,
    zip = 1u << 6,
    tar = 1u << 7,
    text = 1u << 8,
};
constexpr Preview operator|(Preview a, Preview b)
{
    return static_cast<Preview>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool lists(Preview steps, Preview step)
{
    return (static_cast<unsigned>(steps) & static_cast<unsigned>(step)) != 0;
}

// The file list's icons; `gear` is the one for everything else.
enum class Icon : unsigned char { gear, image, table, document, audio, video, pdf, archive, warning, code };

// Reads the availability flag that gates a family's own reader; null when
// none does.
using AvailabilityFlag = bool (*)(const Availability&);
constexpr bool docx_available(const Availability& flags) { return flags._HAS_DOCX; }
constexpr bool toml_available(const Availability& flags) { return flags._HAS_TOML; }

struct FormatFamily {
    std::string_view name;
    std::span<const std::string_view> keys;
    Block block;
    Check check;
    Preview preview;
    Icon icon;
    // Gates the family's block, check and preview steps, except the text
    // step: plain text needs no optional reader.
    AvailabilityFlag available = nullptr;
};

namespace family_keys {
inline constexpr std::string_view RASTER[] = {"jpg", "jpeg", "png", "webp", "tiff", "bmp", "gif", "ico"};
inline constexpr std::string_view DRAWING[] = {"svg"};
inline constexpr std::string_view WORKBOOK[] = {"xlsx", "xlsm"};
inline constexpr std::string_view TEMPLATE[] = {"xltx"};
inline constexpr std::string_view MACRO_TEMPLATE[] = {"xltm"};
inline constexpr std::string_view CSV[] = {"csv"};
inline constexpr std::string_view WORD[] = {"docx", "docm"};
inline constexpr std::string_view OLD_WORD[] = {"doc"};
inline constexpr std::string_view PDF[] = {"pdf"};
inline constexpr std::string_view JSON[] = {"json"};
inline constexpr std::string_view TOML[] = {"toml"};
inline constexpr std::string_view ZIP[] = {"zip"};
inline constexpr std::string_view TAR[] = {"tar", "gz", "bz2", "tgz", "xz"};
inline constexpr std::string_view OTHER_ARCHIVE[] = {"rar", "7z"};
inline constexpr std::string_view TEXT[] = {"txt", "md",  "log", "py",  "js",  "html", "css", "sh",
                                            "bat", "yaml", "yml", "xml", "ini", "cfg"};
inline constexpr std::string_view RST[] = {"rst"};
inline constexpr std::string_view TYPESCRIPT[] = {"ts"};
inline constexpr std::string_view SOURCE[] = {"sql", "rs", "go", "rb", "c", "cpp", "h", "java", "cs", "php"};
// The empty key is a name without a suffix ("README").
inline constexpr std::string_view PLAIN[] = {"", "gitignore", "dockerfile", "makefile", "r", "lua", "env"};
inline constexpr std::string_view AUDIO[] = {"mp3", "wav", "m4a", "flac", "aac", "ogg", "wma", "amr", "aiff", "opus"};
inline constexpr std::string_view OTHER_AUDIO[] = {"mid", "midi", "ra", "ape"};
inline constexpr std::string_view MP2[] = {"mp2"};
inline constexpr std::string_view VIDEO[] = {"mp4", "mkv", "mov", "avi", "webm", "m4v", "flv", "3gp"};
inline constexpr std::string_view OTHER_VIDEO[] = {"wmv", "rmvb", "divx", "vob"};
inline constexpr std::string_view HEVC[] = {"hevc"};
inline constexpr std::string_view EXECUTABLE[] = {"exe", "dll", "sys", "msi"};
inline constexpr std::string_view OTHER_EXECUTABLE[] = {"so", "pyd", "cmd"};
}  // namespace family_keys

// One row per family; every key stands in exactly one row. Where a family is
// served by one frame and not another, the cell says so.
inline constexpr FormatFamily FORMAT_CATALOG[] = {
    // name                      keys                            block             check             preview                          icon            flag
    {"raster image",             family_keys::RASTER,            Block::image,     Check::image,     Preview::image,                  Icon::image},
    // A drawing is text to the scan, and the preview shows its source when
    // the SVG plug-in cannot draw it.
    {"drawing",                  family_keys::DRAWING,           Block::image,     Check::text,      Preview::image | Preview::text,  Icon::image},
    {"workbook",                 family_keys::WORKBOOK,          Block::workbook,  Check::workbook,  Preview::table,                  Icon::table},
    // Templates are described but not previewed; the macro template is not
    // scanned either.
    {"workbook template",        family_keys::TEMPLATE,          Block::workbook,  Check::workbook,  Preview::none,                   Icon::table},
    {"macro workbook template",  family_keys::MACRO_TEMPLATE,    Block::workbook,  Check::none,      Preview::none,                   Icon::table},
    {"csv",                      family_keys::CSV,               Block::csv,       Check::csv,       Preview::table,                  Icon::table},
    {"word document",            family_keys::WORD,              Block::docx,      Check::document,  Preview::document,               Icon::document, docx_available},
    {"legacy word document",     family_keys::OLD_WORD,          Block::none,      Check::none,      Preview::none,                   Icon::document},
    {"pdf",                      family_keys::PDF,               Block::pdf,       Check::pdf,       Preview::pdf,                    Icon::pdf},
    // Data formats preview as their text.
    {"json",                     family_keys::JSON,              Block::json,      Check::json,      Preview::text,                   Icon::code},
    {"toml",                     family_keys::TOML,              Block::toml,      Check::toml,      Preview::text,                   Icon::code,     toml_available},
    {"zip",                      family_keys::ZIP,               Block::zip,       Check::zip,       Preview::zip,                    Icon::archive},
    {"tar",                      family_keys::TAR,               Block::tar,       Check::tar,       Preview::tar,                    Icon::archive},
    {"other archive",            family_keys::OTHER_ARCHIVE,     Block::none,      Check::none,      Preview::none,                   Icon::archive},
    {"text",                     family_keys::TEXT,              Block::text,      Check::text,      Preview::text,                   Icon::code},
    {"restructured text",        family_keys::RST,               Block::text,      Check::text,      Preview::text,                   Icon::gear},
    // "ts" is a video container to the scan, the preview and the icon, and
    // TypeScript to the metadata engine; the preview shows it as text when
    // the player cannot have it.
    {"transport stream",         family_keys::TYPESCRIPT,        Block::text,      Check::media,     Preview::media | Preview::text,  Icon::video},
    {"source code",              family_keys::SOURCE,            Block::none,      Check::none,      Preview::text,                   Icon::code},
    {"plain file",               family_keys::PLAIN,             Block::none,      Check::none,      Preview::text,                   Icon::gear},
    // Every file gets the media block; these keys add the scan's media check
    // and the player.
    {"audio",                    family_keys::AUDIO,             Block::none,      Check::media,     Preview::media,                  Icon::audio},
    {"other audio",              family_keys::OTHER_AUDIO,       Block::none,      Check::none,      Preview::media,                  Icon::audio},
    {"mpeg audio layer 2",       family_keys::MP2,               Block::none,      Check::none,      Preview::media,                  Icon::gear},
    {"video",                    family_keys::VIDEO,             Block::none,      Check::media,     Preview::media,                  Icon::video},
    {"other video",              family_keys::OTHER_VIDEO,       Block::none,      Check::none,      Preview::media,                  Icon::video},
    {"hevc stream",              family_keys::HEVC,              Block::none,      Check::none,      Preview::media,                  Icon::gear},
    // The scan and the list know fewer executables than the preview refuses.
    {"executable",               family_keys::EXECUTABLE,        Block::none,      Check::blocked,   Preview::blocked,                Icon::warning},
    {"other executable",         family_keys::OTHER_EXECUTABLE,  Block::none,      Check::none,      Preview::blocked,                Icon::gear},
};

// The row that holds `key`, or null for a key no frame knows.
const FormatFamily* find_format(std::string_view key);

constexpr bool serves(const FormatFamily& row, Block block) { return row.block == block; }
constexpr bool serves(const FormatFamily& row, Check check) { return row.check == check; }
constexpr bool serves(const FormatFamily& row, Preview step) { return lists(row.preview, step); }
constexpr bool serves(const FormatFamily& row, Icon icon) { return row.icon == icon; }

// Every key of the rows served by `handler` (a Block, Check, Preview step or
// Icon), in catalog order: a frame's key list for one of its rows, built at
// compile time so that the frames keep plain arrays.
template <auto handler>
constexpr auto catalog_keys_of()
{
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        for (const FormatFamily& row : FORMAT_CATALOG)
            if (serves(row, handler))
                n += row.keys.size();
        return n;
    }();
    std::array<std::string_view, count> keys{};
    std::size_t at = 0;
    for (const FormatFamily& row : FORMAT_CATALOG)
        if (serves(row, handler))
            for (std::string_view key : row.keys)
                keys[at++] = key;
    return keys;
}

// The same, with static storage, for frames that hold a span of it.
template <auto handler>
inline constexpr auto CATALOG_KEYS = catalog_keys_of<handler>();

// The availability flag of the rows served by `handler`; they all share it,
// or the build fails.
template <auto handler>
constexpr AvailabilityFlag catalog_flag_of()
{
    constexpr auto flag = [] {
        AvailabilityFlag found = nullptr;
        bool first = true;
        for (const FormatFamily& row : FORMAT_CATALOG) {
            if (!serves(row, handler))
                continue;
            if (!first && row.available != found)
                throw "rows served by one handler disagree about their availability flag";
            found = row.available;
            first = false;
        }
        return found;
    }();
    return flag;
}

}  // namespace tavrel
