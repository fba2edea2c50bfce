/*
 * Turns the tracks MediaInfo reports into tags by way of one constant table per track kind. Each
 * row names a key, the parameter or pair of parameters it reads, and the function that makes the
 * value text. The same tables yield the lists of parameter names, so what is asked for and what is
 * written stay in step. Numeric texts are parsed strictly, and a malformed one throws out of the
 * block.
 */
#include "engine/media_block.h"

#include "core/human_size.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace tavrel {
namespace {

// Reads MediaInfo's decimal text ("5005", "1920.000000", "-12.5") as the
// whole number before its fraction. Anything else, a list such as
// "128000 / 64000" included, is no number.
std::int64_t whole_number(std::string_view raw, std::string_view field)
{
    // Throws on every call; the return type only satisfies the lambda's signature. The message
    // quotes the whole raw text, sign and fraction included.
    const auto fail = [&](const char* why) -> std::int64_t {
        throw std::runtime_error(std::string(field) + " " + why + ": \"" + std::string(raw) + "\"");
    };
    std::string_view rest = raw;
    const bool negative = rest.starts_with('-');
    if (negative)
        rest.remove_prefix(1);
    std::size_t digits = 0;
    std::uint64_t value = 0;
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
        if (value > limit)
            fail("is out of range");
        ++digits;
    }
    // At least one digit must stand before the point, so ".5" and a lone "-" are refused.
    if (digits == 0)
        fail("is not a number");
    rest.remove_prefix(digits);
    // The fraction is checked but not used, so the result is cut toward zero: "-12.5" gives -12. A
    // point with nothing after it is accepted.
    if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        for (const char c : rest)
            if (c < '0' || c > '9')
                fail("is not a number");
    } else if (!rest.empty()) {
        fail("is not a number");
    }
    const auto whole = static_cast<std::int64_t>(value);
    return negative ? -whole : whole;
}

// Fixed notation rounded correctly from the double, exact ties to even, and
// independent of the locale (the window's locale may use decimal commas).
std::string fixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, so 400 characters leave room for the
    // sign, the point and the two decimals used here.
    std::array<char, 400> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, decimals);
    std::string out(text.data(), result.ptr);
    // A small negative value rounds to "-0"; zero has no sign.
    if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1);
    return out;
}

using ValueText = std::string (*)(std::string_view first, std::string_view second);

// One row of a kind's table: the key, the parameter (two for the
// resolution, both needed) and how the value text is made.
struct Row {
    std::string_view key;
    std::string_view field;
    // Empty for a row that reads one parameter; its value function then gets an empty second text.
    std::string_view paired_field;
    ValueText value;
};

// These functions share one signature so that the constant tables can hold them as plain pointers.
// Those that only add a unit do not check the text, while the ones that call a media_ function can
// throw.
std::string raw(std::string_view value, std::string_view) { return std::string(value); }
std::string fps(std::string_view value, std::string_view) { return std::string(value) + " FPS"; }
std::string bits(std::string_view value, std::string_view) { return std::string(value) + " bits"; }
std::string hertz(std::string_view value, std::string_view) { return std::string(value) + " Hz"; }
std::string seconds(std::string_view value, std::string_view) { return media_duration_text(value); }
std::string kbps(std::string_view value, std::string_view) { return media_bit_rate_text(value); }
std::string bytes(std::string_view value, std::string_view) { return media_file_size_text(value); }
std::string resolution(std::string_view width, std::string_view height)
{
    return std::string(width) + " x " + std::string(height);
}

// Row order is the order in which a track's entries are set.
constexpr Row GENERAL_ROWS[] = {
    {"Codec:ContainerFormat", "Format", {}, raw},
    {"Composite:Duration", "Duration", {}, seconds},
    {"Codec:OverallBitRate", "OverallBitRate", {}, kbps},
    {"Codec:EncodedDate", "Encoded_Date", {}, raw},
    {"Codec:TaggedDate", "Tagged_Date", {}, raw},
    {"Codec:ContainerFileSize", "FileSize", {}, bytes},
};

constexpr Row VIDEO_ROWS[] = {
    {"Video:Resolution", "Width", "Height", resolution},
    {"Video:CodecID", "Format", {}, raw},
    {"Video:FrameRate", "FrameRate", {}, fps},
    {"Video:BitDepth", "BitDepth", {}, bits},
    {"Video:ColorSpace", "ColorSpace", {}, raw},
    {"Video:ChromaSubsampling", "ChromaSubsampling", {}, raw},
    {"Video:ScanType", "ScanType", {}, raw},
    {"Video:HDRFormat", "HDR_Format", {}, raw},
};

constexpr Row AUDIO_ROWS[] = {
    {"Audio:CodecID", "Format", {}, raw},
    {"Audio:SampleRate", "SamplingRate", {}, hertz},
    {"Audio:Channels", "Channel(s)", {}, raw},
    {"Audio:BitRate", "BitRate", {}, kbps},
    {"Audio:BitDepth", "BitDepth", {}, bits},
    {"Audio:CompressionMode", "Compression_Mode", {}, raw},
    {"Audio:Language", "Language", {}, raw},
};

constexpr Row TEXT_ROWS[] = {
    {"Subtitle:CodecID", "Format", {}, raw},
    {"Subtitle:Language", "Language", {}, raw},
};

// Other, Image and Menu tracks have no table and add nothing.
std::span<const Row> rows_of(std::string_view kind)
{
    // The tables have static storage, so the returned span stays valid after the call.
    if (kind == "General") return GENERAL_ROWS;
    if (kind == "Video") return VIDEO_ROWS;
    if (kind == "Audio") return AUDIO_ROWS;
    if (kind == "Text") return TEXT_ROWS;
    return {};
}

// The parameters each table reads, for asking the library only for those.
template <std::size_t N>
constexpr std::size_t field_count(const Row (&rows)[N])
{
    // A paired row counts twice: the eight video rows give nine names.
    std::size_t count = 0;
    for (const Row& row : rows)
        count += row.paired_field.empty() ? 1 : 2;
    return count;
}

template <std::size_t M, std::size_t N>
constexpr std::array<std::string_view, M> field_names(const Row (&rows)[N])
{
    // M must equal field_count of the same rows. A smaller M would write past the array, which the
    // compiler rejects in a constant expression; a larger one would leave empty names at the end.
    std::array<std::string_view, M> names{};
    std::size_t at = 0;
    for (const Row& row : rows) {
        names[at++] = row.field;
        if (!row.paired_field.empty())
            names[at++] = row.paired_field;
    }
    return names;
}

// Kept as namespace constants because media_block_fields hands out spans over them.
constexpr auto GENERAL_FIELDS = field_names<field_count(GENERAL_ROWS)>(GENERAL_ROWS);
constexpr auto VIDEO_FIELDS = field_names<field_count(VIDEO_ROWS)>(VIDEO_ROWS);
constexpr auto AUDIO_FIELDS = field_names<field_count(AUDIO_ROWS)>(AUDIO_ROWS);
constexpr auto TEXT_FIELDS = field_names<field_count(TEXT_ROWS)>(TEXT_ROWS);

}  // namespace

bool media_value_present(std::string_view raw)
{
    if (raw.empty())
        return false;
    // Text made only of zeros, such as "0" or "000", counts as absent. "0.000" counts as present,
    // because the point is not a zero.
    return raw.find_first_not_of('0') != std::string_view::npos;
}

std::string media_duration_text(std::string_view raw)
{
    // The input is in milliseconds: "90500" gives "90.50 s".
    const auto milliseconds = whole_number(raw, "Duration");
    return fixed(static_cast<double>(milliseconds) / 1000.0, 2) + " s";
}

std::string media_bit_rate_text(std::string_view raw)
{
    const auto bits_per_second = whole_number(raw, "Bit rate");
    // Ties go to the even number: "1500" gives "2 kbps" and "2500" gives "2 kbps" too.
    return fixed(static_cast<double>(bits_per_second) / 1000.0, 0) + " kbps";
}

std::string media_file_size_text(std::string_view raw)
{
    const auto count = whole_number(raw, "File size");
    // Tested before the cast, which would turn -1 into an enormous unsigned size.
    if (count < 0)
        throw std::runtime_error("File size is not a byte count: \"" + std::string(raw) + "\"");
    return _human_size(static_cast<std::uint64_t>(count));
}

std::span<const std::string_view> media_block_fields(std::string_view kind)
{
    // The kinds must match those of rows_of; a kind added only there would have rows whose
    // parameters are not listed here.
    if (kind == "General") return GENERAL_FIELDS;
    if (kind == "Video") return VIDEO_FIELDS;
    if (kind == "Audio") return AUDIO_FIELDS;
    if (kind == "Text") return TEXT_FIELDS;
    return {};
}

void write_media_tracks(const std::vector<MediaTrack>& tracks, TagMap& tags)
{
    for (const MediaTrack& track : tracks) {
        for (const Row& row : rows_of(track.kind)) {
            const std::string_view first = track.field(row.field);
            if (!media_value_present(first))
                continue;
            std::string_view second;
            if (!row.paired_field.empty()) {
                second = track.field(row.paired_field);
                // Half a pair is worth nothing, so a width without a height gives no resolution
                // entry.
                if (!media_value_present(second))
                    continue;
            }
            // A value function that throws ends the whole loop: entries already set remain, but
            // the track's later rows and the tracks after it are not written.
            tags.set(std::string(row.key), row.value(first, second));
        }
    }
}

void media_block(FileContext& file, TagMap& tags)
{
    // A scan that does without MediaInfo, which crashed or stalled on this
    // file, says so where the tracks would stand; the blocks after it run.
    if (const std::string* failure = file.left_out(MEDIAINFO_LIBRARY)) {
        tags.set("Media:Error", *failure);
        return;
    }
    write_media_tracks(media_tracks(file), tags);
}

}  // namespace tavrel
