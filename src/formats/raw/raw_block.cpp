#include "formats/raw/raw_block.h"

#include "core/number_text.h"
#include "formats/image/image_block.h"
#include "formats/raw/raw_reader.h"
#include "readers/exif_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace tavrel {

namespace {

constexpr int EXPOSURE_TIME_TAG = 33434;
constexpr int F_NUMBER_TAG = 33437;
constexpr int ISO_SPEED_TAG = 34855;

bool has_tag(const std::vector<ExifTag>& exif, int number)
{
    return std::any_of(exif.begin(), exif.end(), [&](const ExifTag& tag) { return tag.number == number; });
}

// "1/250 s" up to a quarter of a second, as shutter speeds are marked;
// "0.3 s", "2.5 s" above.
std::string exposure_text(float seconds)
{
    if (seconds <= 0.26f) {
        const long denominator = std::lround(1.0 / seconds);
        return "1/" + std::to_string(denominator) + " s";
    }
    return shortest_round_trip(std::round(seconds * 10.0) / 10.0) + " s";
}

std::string aperture_text(float f_number)
{
    char text[32];
    std::snprintf(text, sizeof text, "f/%.1f", static_cast<double>(f_number));
    return text;
}

void raw_rows(const RawFile& raw, const std::vector<ExifTag>& exif, TagMap& tags)
{
    if (!raw.make.empty())
        tags.set("RAW:Make", raw.make);
    if (!raw.model.empty())
        tags.set("RAW:Model", raw.model);
    if (!raw.lens.empty())
        tags.set("RAW:Lens", raw.lens);
    tags.set("RAW:SensorWidth", std::to_string(raw.raw_width));
    tags.set("RAW:SensorHeight", std::to_string(raw.raw_height));
    tags.set("RAW:Width", std::to_string(raw.width));
    tags.set("RAW:Height", std::to_string(raw.height));
    if (!raw.cfa.empty())
        tags.set("RAW:CFAPattern", raw.cfa);
    if (!raw.dng_version.empty())
        tags.set("RAW:DNGVersion", raw.dng_version);
    if (!raw.decoder.empty())
        tags.set("RAW:Decoder", raw.decoder);
    // Where the EXIF data names the exposure it is shown there; some makers
    // keep it only in their own tags, which LibRaw reads.
    if (raw.iso > 0 && !has_tag(exif, ISO_SPEED_TAG))
        tags.set("RAW:ISO", std::to_string(std::lround(raw.iso)));
    if (raw.shutter > 0 && std::isfinite(raw.shutter) && !has_tag(exif, EXPOSURE_TIME_TAG))
        tags.set("RAW:ExposureTime", exposure_text(raw.shutter));
    if (raw.aperture > 0 && std::isfinite(raw.aperture) && !has_tag(exif, F_NUMBER_TAG))
        tags.set("RAW:Aperture", aperture_text(raw.aperture));
    if (!raw.preview_format.empty())
        tags.set("RAW:Preview", raw.preview_format + ", " + std::to_string(raw.preview_width) + " x " +
                                    std::to_string(raw.preview_height));
}

}  // namespace

void raw_block(FileContext& file, TagMap& tags)
{
    std::vector<ExifTag> exif;
    try {
        exif = read_exif_tags(file.path());
    } catch (...) {
        // EXIF that cannot be read counts as none, as for other images.
        exif.clear();
    }
    try {
        raw_rows(raw_file(file), exif, tags);
    } catch (...) {
        // What Exiv2 read still shows when LibRaw cannot identify the file.
        exif_rows(exif, tags);
        throw;
    }
    exif_rows(exif, tags);
}

}  // namespace tavrel
