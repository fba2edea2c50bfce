#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct ExifTag;

// One EXIF value as the file stores it. Text (ASCII) tags lose their
// terminating NULs; byte and undefined tags keep their raw bytes. A numeric
// tag with one component is a scalar, with any other count a sequence of
// scalars.
struct ExifValue {
    enum class Kind { text, bytes, integer, real, rational, sequence, table };
    Kind kind = Kind::integer;
    std::string text;              // text, bytes
    std::int64_t integer = 0;      // integer; numerator of a rational
    std::int64_t denominator = 1;  // rational
    double real = 0.0;             // real
    std::vector<ExifValue> items;  // sequence
    std::vector<ExifTag> table;    // the GPS sub-directory, by GPS tag number
};

struct ExifTag {
    int number = 0;
    ExifValue value;
};

// The pointer to the GPS sub-directory; its value arrives as a table.
inline constexpr int GPS_INFO_TAG = 34853;

// The tags of the primary image (IFD0) and of its Exif sub-directory, in the
// reader's order, with the GPS sub-directory folded into the single entry of
// tag 34853; the maker note (37500) is one undefined-type tag like any
// other, its bytes as stored. Thumbnail (IFD1) tags are left out. An image
// without EXIF gives an empty list; a file that cannot be read throws
// std::runtime_error with Exiv2's message.
std::vector<ExifTag> read_exif_tags(const std::string& path);

// Silences Exiv2 and starts its XMP toolkit now, as its first read would.
void prepare_exiv2();

// The same tags from an EXIF block held in memory, from its TIFF header on
// (what a HEIF file keeps as an item of its own).
std::vector<ExifTag> read_exif_block(std::string_view tiff);

// The EXIF standard's name of a TIFF/Exif tag ("Make", "ExposureTime"; 34853
// is "GPSInfo"), and of a GPS tag ("GPSLatitude"); none for numbers the
// tables lack.
std::optional<std::string> exif_tag_name(int number);
std::optional<std::string> gps_tag_name(int number);

}  // namespace tavrel
