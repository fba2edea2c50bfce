/*
 * Writes the metadata rows of raster images, and the EXIF and position rows that the HEIF family
 * uses too. image_block takes the shared header, sets the size and info rows, then reads EXIF in a
 * separate step and passes it to exif_rows. That function writes one row per tag, gathers the GPS
 * table in a map and derives the location from it. The converters between them turn typed values
 * into text or numbers.
 */
#include "formats/image/image_block.h"

#include "core/join.h"
#include "core/number_text.h"
#include "core/palette.h"
#include "core/utf8.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrel {

namespace {

// Both limits apply to the converted text, so a byte escaped as \xNN uses up four of the 200.
constexpr std::size_t INFO_TEXT_LIMIT = 200;
constexpr std::size_t EXIF_TEXT_LIMIT = 300;

// The first `limit` code points of valid UTF-8 text.
std::string cut_code_points(std::string text, std::size_t limit)
{
    text.resize(code_point_prefix_length(text, limit));
    return text;
}

// A zero denominator gives NaN instead of a division; exif_rows later drops a position that
// contains it.
double rational_quotient(const ExifValue& value)
{
    if (value.denominator == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(value.integer) / static_cast<double>(value.denominator);
}

// Returns false and leaves out untouched for kinds that are not a single number.
bool as_number(const ExifValue& value, double& out)
{
    switch (value.kind) {
    case ExifValue::Kind::integer: out = static_cast<double>(value.integer); return true;
    case ExifValue::Kind::real: out = value.real; return true;
    case ExifValue::Kind::rational: out = rational_quotient(value); return true;
    default: return false;
    }
}

}  // namespace

double convert_gps_to_degrees(const ExifValue& value)
{
    if (value.kind != ExifValue::Kind::sequence || value.items.size() < 3)
        return 0.0;
    double degrees = 0, minutes = 0, seconds = 0;
    if (!as_number(value.items[0], degrees) || !as_number(value.items[1], minutes) ||
        !as_number(value.items[2], seconds))
        return 0.0;
    // 48, 30 and 36 give 48 + 0.5 + 0.01 = 48.51. A NaN in any part carries through to the result,
    // and items after the third are ignored.
    return (degrees + minutes / 60.0) + seconds / 3600.0;
}

std::string image_info_text(const ImageInfoValue& value)
{
    switch (value.kind) {
    case ImageInfoValue::Kind::text: return decode_utf8(value.text, Utf8Mode::lenient);
    case ImageInfoValue::Kind::integer: return std::to_string(value.integer);
    case ImageInfoValue::Kind::truth: return value.truth ? "True" : "False";
    case ImageInfoValue::Kind::real: return shortest_round_trip(value.real);
    // Leaves the switch for the escaping loop below.
    case ImageInfoValue::Kind::bytes: break;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (const char c : value.text) {
        // Made unsigned first: a plain char may be negative, and the shift below would then index
        // outside HEX. The bytes 0x41 0x5C 0xE9 come out as A\\\xe9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        }
    }
    return out;
}

std::string exif_value_text(const ExifValue& value)
{
    switch (value.kind) {
    case ExifValue::Kind::text:
    case ExifValue::Kind::bytes:
        return decode_utf8(value.text, Utf8Mode::lenient);
    case ExifValue::Kind::integer: return std::to_string(value.integer);
    case ExifValue::Kind::real: return shortest_round_trip(value.real);
    case ExifValue::Kind::rational: return shortest_round_trip(rational_quotient(value));
    case ExifValue::Kind::sequence: {
        std::vector<std::string> items;
        // Items are converted by the same function, so a nested sequence gets its own parentheses.
        for (const ExifValue& item : value.items)
            items.push_back(exif_value_text(item));
        return "(" + join(items, ", ") + ")";
    }
    // A table has no text form here and gives an empty string; exif_rows unfolds the GPS table
    // itself.
    case ExifValue::Kind::table: break;
    }
    return {};
}

void image_block(FileContext& file, TagMap& tags)
{
    const std::string& path = file.path();
    // check_image asks for the same shared header, so whichever of the two runs first does the
    // reading.
    const ImageHeader& header = file.shared<ImageHeader>([&] { return read_image_header(path); });
    tags.set("Image:Width", std::to_string(header.width));
    tags.set("Image:Height", std::to_string(header.height));
    tags.set("Image:ColorMode", header.color_mode);
    if (!header.format.empty())
        tags.set("Image:Format", header.format);
    for (const ImageInfoEntry& entry : header.info)
        tags.set("ImageInfo:" + entry.name, cut_code_points(image_info_text(entry.value), INFO_TEXT_LIMIT));

    std::vector<ExifTag> exif;
    try {
        exif = read_exif_tags(path);
    } catch (...) {
        // EXIF that cannot be fetched counts as none.
        exif.clear();
    }
    exif_rows(exif, tags);
}

void exif_rows(const std::vector<ExifTag>& exif, TagMap& tags)
{
    std::unordered_map<std::string, ExifValue> gps;
    for (const ExifTag& tag : exif) {
        // Numbers without a known name keep their number, as in "Tag_59999".
        const std::string name = exif_tag_name(tag.number).value_or("Tag_" + std::to_string(tag.number));
        if (name == "GPSInfo") {
            // GPS entries go into the map and get no EXIF rows of their own; a repeated entry
            // replaces the earlier one.
            for (const ExifTag& entry : tag.value.table)
                gps[gps_tag_name(entry.number).value_or("GPSTag_" + std::to_string(entry.number))] = entry.value;
            continue;
        }
        tags.set("EXIF:" + name, cut_code_points(exif_value_text(tag.value), EXIF_TEXT_LIMIT));
    }

    const auto latitude_value = gps.find("GPSLatitude");
    const auto longitude_value = gps.find("GPSLongitude");
    // Without both coordinates no location row is written, altitude included.
    if (latitude_value == gps.end() || longitude_value == gps.end())
        return;
    // The reference must be text equal to the letter; a missing or different one leaves the
    // coordinate positive. So 33.5 with "S" becomes -33.5.
    auto reference_is = [&](const char* name, std::string_view letter) {
        const auto found = gps.find(name);
        return found != gps.end() && found->second.kind == ExifValue::Kind::text && found->second.text == letter;
    };
    double latitude = convert_gps_to_degrees(latitude_value->second);
    double longitude = convert_gps_to_degrees(longitude_value->second);
    if (reference_is("GPSLatitudeRef", "S"))
        latitude = -latitude;
    if (reference_is("GPSLongitudeRef", "W"))
        longitude = -longitude;
    // A zero denominator (0/0 where the camera had no fix) is no position:
    // a map link to "nan,nan" would lead nowhere.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return;
    tags.set("Location:Latitude", fixed_six_digits(latitude));
    tags.set("Location:Longitude", fixed_six_digits(longitude));
    // The rows above are cut to six decimals, while the link carries the full value in shortest
    // round-trip form.
    tags.set("Location:GoogleMapsLink", std::string(MAP_LINK_BASE) + "?q=" + shortest_round_trip(latitude) + "," +
                                            shortest_round_trip(longitude));
    if (const auto altitude = gps.find("GPSAltitude"); altitude != gps.end())
        tags.set("Location:Altitude", exif_value_text(altitude->second));
}

}  // namespace tavrel
