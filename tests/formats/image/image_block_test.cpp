/*
 * Checks the image metadata block on files made on the spot: Qt encodes a picture, Exiv2 or
 * hand-built bytes add EXIF, and the block reads the file back. Most tests go through the helper
 * block, which runs image_block alone on a fresh map, and then look at keys, single values or one
 * group. The SVG test takes the whole describe_file report instead, and two checks call the
 * conversion functions directly with values built in memory.
 */
#include "formats/image/image_block.h"

#include "engine/engine.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <QColorSpace>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <optional>

namespace fx = image_fixtures;
using Entries = std::vector<std::pair<std::string, std::string>>;

namespace {

// The length is passed explicitly because image bytes contain zeros, at which a plain C string
// would end.
std::string write(const TempDir& dir, const std::string& name, const QByteArray& bytes)
{
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A JPEG written by Qt, with EXIF written into it by Exiv2.
std::string jpeg_with_exif(const TempDir& dir, const std::string& name, const Exiv2::ExifData& exif)
{
    const std::string path = write(dir, name, fx::encoded(fx::picture(24, 16), "jpeg"));
    // The log level is global to the process, so it stays muted after this helper returns.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(path);
    // This changes the metadata in memory; the file itself changes with writeMetadata.
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

tavrel::TagMap block(const std::string& path)
{
    tavrel::TagMap tags;
    tavrel::FileContext file(path);
    tavrel::image_block(file, tags);
    return tags;
}

// Compares the whole group name, not a prefix, so asking for Image does not return ImageInfo
// entries. The order of the map is kept.
Entries group_entries(const tavrel::TagMap& tags, std::string_view group)
{
    Entries out;
    for (const auto& entry : tags)
        if (tavrel::split_key(entry.first).group == group)
            out.push_back(entry);
    return out;
}

std::vector<std::string> keys(const tavrel::TagMap& tags)
{
    std::vector<std::string> out;
    for (const auto& entry : tags)
        out.push_back(entry.first);
    return out;
}

// A missing key gives a marker text, so a failed comparison tells an absent entry from an empty
// one.
std::string value(const tavrel::TagMap& tags, std::string_view key)
{
    const std::string* found = tags.find(key);
    return found ? *found : "<absent>";
}

tavrel::ExifValue number(double v)
{
    tavrel::ExifValue out;
    out.kind = tavrel::ExifValue::Kind::real;
    out.real = v;
    return out;
}

// The fraction is stored as given, neither reduced nor divided, so a zero denominator can be
// passed on as well.
tavrel::ExifValue rational(std::int64_t n, std::int64_t d)
{
    tavrel::ExifValue out;
    out.kind = tavrel::ExifValue::Kind::rational;
    out.integer = n;
    out.denominator = d;
    return out;
}

tavrel::ExifValue sequence(std::vector<tavrel::ExifValue> items)
{
    tavrel::ExifValue out;
    out.kind = tavrel::ExifValue::Kind::sequence;
    out.items = std::move(items);
    return out;
}

}  // namespace

// The exact key list also shows that no EXIF or Location entry appears when the file has none.
TEST(ImageBlock, PngWithoutExifGivesImageAndInfoEntriesOnly)
{
    TempDir dir;
    QImage image = fx::picture(30, 20, QImage::Format_ARGB32);
    image.setText("Software", "test suite");
    const auto tags = block(write(dir, "plain.png", fx::encoded(image, "png")));
    EXPECT_EQ(keys(tags), (std::vector<std::string>{"Image:Width", "Image:Height", "Image:ColorMode",
                                                    "Image:Format", "ImageInfo:Interlaced", "ImageInfo:DPI",
                                                    "ImageInfo:Software"}));
    EXPECT_EQ(value(tags, "Image:Width"), "30");
    EXPECT_EQ(value(tags, "Image:Height"), "20");
    EXPECT_EQ(value(tags, "Image:ColorMode"), "RGBA");
    EXPECT_EQ(value(tags, "Image:Format"), "PNG");
    EXPECT_EQ(value(tags, "ImageInfo:Interlaced"), "False");
    EXPECT_EQ(value(tags, "ImageInfo:Software"), "test suite");
}

TEST(ImageBlock, InfoValuesAreCutAndEscaped)
{
    TempDir dir;
    QImage image = fx::picture(16, 16);
    // 250 characters of two UTF-8 bytes each. The expected 200 characters take 400 bytes, so the
    // cut must count characters and must not split one.
    image.setText("Comment", QString(250, QChar(u'é')));
    image.setColorSpace(QColorSpace::SRgb);
    const auto png = block(write(dir, "long.png", fx::encoded(image, "png")));
    EXPECT_EQ(value(png, "ImageInfo:Comment"), QString(200, QChar(u'é')).toStdString());

    const auto jpeg = block(write(dir, "icc.jpg", fx::encoded(image, "jpeg", true)));
    EXPECT_EQ(value(jpeg, "ImageInfo:Progressive"), "True");
    const std::string icc = value(jpeg, "ImageInfo:ICCProfile");
    // An ICC profile starts with its size as four big-endian bytes, so a profile under 64 KiB
    // begins with two zero bytes, shown here in escaped form. The limit of 200 applies to the
    // escaped text.
    EXPECT_TRUE(icc.starts_with("\\x00\\x00")) << icc;
    EXPECT_EQ(icc.size(), 200u);  // all ASCII after escaping, so bytes are characters

    tavrel::ImageInfoValue bytes;
    bytes.kind = tavrel::ImageInfoValue::Kind::bytes;
    // The explicit length of 8 keeps the final zero byte. The backslash is doubled in the result,
    // so a literal one cannot be mistaken for the start of an escape.
    bytes.text = std::string("a\\b \x01\xff~\0", 8);
    EXPECT_EQ(tavrel::image_info_text(bytes), "a\\\\b \\x01\\xff~\\x00");
}

TEST(ImageBlock, SvgGivesOnlyTheParserError)
{
    TempDir dir;
    const std::string svg = dir.write(
        "drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"></svg>");
    const auto tags = tavrel::describe_file(svg, {true, true});
    Entries image_entries;
    // Gathers everything the image block could have added, so the single expected entry proves
    // that no width, format or EXIF row came with the error.
    for (const auto& entry : tags) {
        const auto group = tavrel::split_key(entry.first).group;
        if (group == "Image" || group == "ImageInfo" || group == "EXIF" || group == "Location" ||
            entry.first == "ParserError:Image")
            image_entries.push_back(entry);
    }
    ASSERT_EQ(image_entries.size(), 1u);
    EXPECT_EQ(image_entries[0].first, "ParserError:Image");
    EXPECT_NE(image_entries[0].second, "");
}

TEST(ImageBlock, ExifTagsWithTheirNamesAndTextForms)
{
    TempDir dir;
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Tavrel Optics";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
    // The string is parsed into three numbers, which the block shows as one bracketed list.
    exif["Exif.Image.BitsPerSample"] = "8 8 8";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 200);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 3);
    // The tag number has no registered name or type, so a text value is added first and then
    // filled in. The block names such tags by their decimal number: 0xabcd is 43981.
    exif.add(Exiv2::ExifKey("Exif.Image.0xabcd"), Exiv2::Value::create(Exiv2::asciiString).get());
    exif["Exif.Image.0xabcd"].setValue("private");
    // The literal is split after \xfe because the letters c and d would otherwise be read as more
    // hex digits. The bytes ff and fe are not valid UTF-8 and are dropped, while c3 a9 is kept as
    // one character.
    const std::string broken_utf8 = "ab\xff\xfe" "cd\xc3\xa9";
    Exiv2::DataValue raw(reinterpret_cast<const Exiv2::byte*>(broken_utf8.data()),
                         static_cast<long>(broken_utf8.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
    exif.add(Exiv2::ExifKey("Exif.Photo.0xabce"), &raw);
    std::string long_text;
    // 1000 two-byte characters; the block keeps the first 300 characters, which are 600 bytes.
    for (int i = 0; i < 1000; ++i)
        long_text += "\xc3\xa9";
    Exiv2::DataValue long_value(reinterpret_cast<const Exiv2::byte*>(long_text.data()),
                                static_cast<long>(long_text.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
    exif.add(Exiv2::ExifKey("Exif.Image.0xabcf"), &long_value);
    exif["Exif.Thumbnail.Make"] = "thumbnail maker";

    const auto tags = block(jpeg_with_exif(dir, "tags.jpg", exif));
    EXPECT_EQ(value(tags, "EXIF:Make"), "Tavrel Optics");
    EXPECT_EQ(value(tags, "EXIF:Orientation"), "6");
    // Rationals are shown as the divided number: 72/1 keeps its .0, 1/200 gives 0.005 and -2/3 is
    // written to full double precision.
    EXPECT_EQ(value(tags, "EXIF:XResolution"), "72.0");
    EXPECT_EQ(value(tags, "EXIF:BitsPerSample"), "(8, 8, 8)");
    EXPECT_EQ(value(tags, "EXIF:ExposureTime"), "0.005");
    EXPECT_EQ(value(tags, "EXIF:ExposureBiasValue"), "-0.6666666666666666");
    EXPECT_EQ(value(tags, "EXIF:Tag_43981"), "private");
    EXPECT_EQ(value(tags, "EXIF:Tag_43982"), "abcd\xc3\xa9");
    std::string first_300;
    for (int i = 0; i < 300; ++i)
        first_300 += "\xc3\xa9";
    EXPECT_EQ(value(tags, "EXIF:Tag_43983"), first_300);
    // Only one Make: the thumbnail's is not the primary image's.
    EXPECT_EQ(value(tags, "EXIF:Make"), "Tavrel Optics");
    // No GPS tags were written, so there must be no Location entries either.
    EXPECT_TRUE(group_entries(tags, "Location").empty());
}

// The same four tags must read alike from three containers. No reference letters are written, so
// both coordinates stay positive: 10 + 30/60 = 10.5 and 20 + 15/60 = 20.25.
TEST(ImageBlock, ExifOfPngWebpAndTiff)
{
    TempDir dir;
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Tavrel Optics";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 50);
    exif["Exif.GPSInfo.GPSLatitude"] = "10/1 30/1 0/1";
    exif["Exif.GPSInfo.GPSLongitude"] = "20/1 15/1 0/1";

    // PNG carries EXIF in an eXIf chunk holding the bare TIFF structure.
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    const QByteArray tiff_bytes(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
    const std::string png = write(dir, "exif.png",
                                  fx::with_chunk_after_header(fx::encoded(fx::picture(12, 12), "png"),
                                                              fx::png_chunk("eXIf", tiff_bytes)));
    std::vector<std::string> paths{png};
    for (const char* format : {"webp", "tiff"}) {
        const std::string path = write(dir, std::string("exif.") + format, fx::encoded(fx::picture(12, 12), format));
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        auto image = Exiv2::ImageFactory::open(path);
        // Existing metadata is read and merged, not replaced: in a TIFF the tags that describe the
        // pixel data live in the same directory, and losing them would make the image unreadable.
        image->readMetadata();
        Exiv2::ExifData merged = image->exifData();
        for (const auto& datum : exif)
            merged[datum.key()] = datum.value();
        image->setExifData(merged);
        image->writeMetadata();
        paths.push_back(path);
    }
    for (const std::string& path : paths) {
        const auto tags = block(path);
        EXPECT_EQ(value(tags, "EXIF:Make"), "Tavrel Optics") << path;
        EXPECT_EQ(value(tags, "EXIF:ExposureTime"), "0.02") << path;
        EXPECT_EQ(value(tags, "Location:Latitude"), "10.500000") << path;
        EXPECT_EQ(value(tags, "Location:Longitude"), "20.250000") << path;
    }
}

TEST(ImageBlock, BrokenExifIsLeftOutSilently)
{
    TempDir dir;
    // Offset 2 lies just behind the JPEG start marker. Both segments go in there, so the one
    // inserted second comes first in the file.
    QByteArray jpeg = fx::encoded(fx::picture(24, 16), "jpeg");
    // APP1 Exif segments that the EXIF reader cannot make sense of: a TIFF
    // header pointing far outside the segment, and a directory claiming far
    // more entries than the segment holds.
    jpeg.insert(2, QByteArray("\xFF\xE1\x00\x10" "Exif\0\0" "II*\0" "\xF0\xFF\xFF\x7F", 18));
    // The length is 0x0016, or 22 of the 24 bytes. The directory sits at offset 8 and claims 65535
    // entries, with only four more bytes behind the count.
    jpeg.insert(2, QByteArray("\xFF\xE1\x00\x16" "Exif\0\0" "II*\0" "\x08\0\0\0" "\xFF\xFF" "\x0F\x01\x02\0", 24));
    const std::string path = write(dir, "broken-exif.jpg", jpeg);
    // The capture must start before the block runs, since it is there to catch what the EXIF
    // reader would print.
    fx::StderrCapture console;
    const auto tags = block(path);
    EXPECT_EQ(console.text(), "");
    // The broken EXIF must not cost the picture's own entries.
    EXPECT_EQ(value(tags, "Image:Width"), "24");
    EXPECT_TRUE(group_entries(tags, "EXIF").empty());
    EXPECT_FALSE(tags.contains("ParserError:Image"));
}

namespace {

// One position as EXIF stores it, with degrees, minutes and seconds as three fractions. A null
// pointer means that the tag is not written.
struct GpsCase {
    const char* what;
    const char* latitude;
    const char* latitude_ref;
    const char* longitude;
    const char* longitude_ref;
    const char* altitude;
    std::optional<Entries> location;  // none: no Location entries at all
};

}  // namespace

TEST(ImageBlock, GpsPositionBecomesLocationEntries)
{
    const std::string base = "https://www.google.com/maps?q=";
    // Sydney works out as 33 + 51/60 + 54/3600 = 33.865, negated for S. Latitude and Longitude are
    // rounded to six decimals, while the link carries the unrounded double, hence
    // 151.20999999999998. Only capital S and W negate. A latitude of two elements counts as 0.0,
    // but a missing or 0/0 coordinate removes the whole group, altitude included.
    const GpsCase cases[] = {
        {"Sydney", "33/1 51/1 54/1", "S", "151/1 12/1 36/1", "E", "58/1",
         Entries{{"Location:Latitude", "-33.865000"}, {"Location:Longitude", "151.210000"},
                 {"Location:GoogleMapsLink", base + "-33.865,151.20999999999998"}, {"Location:Altitude", "58.0"}}},
        {"whole degrees", "40/1 0/1 0/1", "N", "3/1 30/1 0/1", "W", nullptr,
         Entries{{"Location:Latitude", "40.000000"}, {"Location:Longitude", "-3.500000"},
                 {"Location:GoogleMapsLink", base + "40.0,-3.5"}}},
        {"a hundredth of a second", "0/1 0/1 1/100", "N", "0/1 0/1 0/1", "E", "123/10",
         Entries{{"Location:Latitude", "0.000003"}, {"Location:Longitude", "0.000000"},
                 {"Location:GoogleMapsLink", base + "2.777777777777778e-06,0.0"}, {"Location:Altitude", "12.3"}}},
        {"south zero", "0/1 0/1 0/1", "S", "0/1 0/1 0/1", "E", nullptr,
         Entries{{"Location:Latitude", "-0.000000"}, {"Location:Longitude", "0.000000"},
                 {"Location:GoogleMapsLink", base + "-0.0,0.0"}}},
        {"lower-case reference", "33/1 51/1 54/1", "s", "151/1 12/1 36/1", "w", nullptr,
         Entries{{"Location:Latitude", "33.865000"}, {"Location:Longitude", "151.210000"},
                 {"Location:GoogleMapsLink", base + "33.865,151.20999999999998"}}},
        {"two-element latitude", "33/1 51/1", "N", "151/1 12/1 36/1", nullptr, nullptr,
         Entries{{"Location:Latitude", "0.000000"}, {"Location:Longitude", "151.210000"},
                 {"Location:GoogleMapsLink", base + "0.0,151.20999999999998"}}},
        {"latitude only", "33/1 51/1 54/1", "S", nullptr, nullptr, "58/1", std::nullopt},
        // A receiver without a fix may store 0/0: no number, so no position.
        {"0/0 latitude", "0/0 0/0 0/0", "N", "151/1 12/1 36/1", "E", "58/1", std::nullopt},
        {"0/0 seconds of longitude", "33/1 51/1 54/1", "S", "151/1 12/1 0/0", "E", nullptr, std::nullopt},
        {"0/0 altitude only", "40/1 0/1 0/1", "N", "3/1 30/1 0/1", "W", "0/0",
         Entries{{"Location:Latitude", "40.000000"}, {"Location:Longitude", "-3.500000"},
                 {"Location:GoogleMapsLink", base + "40.0,-3.5"}, {"Location:Altitude", "nan"}}},
    };
    TempDir dir;
    int n = 0;
    for (const GpsCase& c : cases) {
        Exiv2::ExifData exif;
        exif["Exif.Image.Model"] = "GPS test";
        // Tags are set only where the case has a value, so an absent tag differs from an empty
        // one.
        if (c.latitude) exif["Exif.GPSInfo.GPSLatitude"] = c.latitude;
        if (c.latitude_ref) exif["Exif.GPSInfo.GPSLatitudeRef"] = c.latitude_ref;
        if (c.longitude) exif["Exif.GPSInfo.GPSLongitude"] = c.longitude;
        if (c.longitude_ref) exif["Exif.GPSInfo.GPSLongitudeRef"] = c.longitude_ref;
        if (c.altitude) exif["Exif.GPSInfo.GPSAltitude"] = c.altitude;
        const auto tags = block(jpeg_with_exif(dir, "gps" + std::to_string(n++) + ".jpg", exif));
        // A case without a location is compared with an empty list, so a lone altitude or link
        // would fail it.
        EXPECT_EQ(group_entries(tags, "Location"), c.location.value_or(Entries{})) << c.what;
        EXPECT_EQ(value(tags, "EXIF:Model"), "GPS test") << c.what;
        // GPS tags feed the Location group and must not show up among the EXIF entries as well.
        for (const auto& entry : group_entries(tags, "EXIF"))
            EXPECT_FALSE(entry.first.starts_with("EXIF:GPS")) << c.what << ": " << entry.first;
    }
}

TEST(ImageBlock, GpsDegreesFromDegreesMinutesSeconds)
{
    tavrel::ExifValue integer;
    integer.kind = tavrel::ExifValue::Kind::integer;
    integer.integer = 10;
    tavrel::ExifValue text;
    text.kind = tavrel::ExifValue::Kind::text;
    text.text = "10";
    // The expected sums add in the order degrees, minutes, seconds, because the comparison is
    // exact and another order could differ in the last bit. Mixed kinds give 10 + 30/60 + 18/3600
    // = 10.505. Out-of-range parts are simply added: -10 + 90/60 + 7200/3600 = -6.5. Anything but
    // a sequence with three leading numbers gives 0.0.
    const std::pair<const char*, std::pair<tavrel::ExifValue, double>> cases[] = {
        {"rationals", {sequence({rational(33, 1), rational(51, 1), rational(54, 1)}), (33.0 + 51.0 / 60.0) + 54.0 / 3600.0}},
        {"mixed kinds", {sequence({integer, number(30.0), rational(36, 2)}), (10.0 + 30.0 / 60.0) + 18.0 / 3600.0}},
        {"fourth element ignored", {sequence({number(1), number(0), number(0), text}), 1.0}},
        {"no range test", {sequence({number(-10), number(90), number(7200)}), (-10.0 + 90.0 / 60.0) + 2.0}},
        {"two elements", {sequence({number(1), number(2)}), 0.0}},
        {"not a number", {sequence({number(1), text, number(2)}), 0.0}},
        {"not a sequence", {rational(33, 1), 0.0}},
    };
    for (const auto& [what, c] : cases)
        EXPECT_EQ(tavrel::convert_gps_to_degrees(c.first), c.second) << what;
}

TEST(ImageBlock, MakerNoteIsWrittenLikeAnyUndefinedTag)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const std::string long_note(1000, 'n');
    // Zero and control bytes stay in the shown text, unlike the escaped values of the ImageInfo
    // group. The explicit lengths keep them in the test data, and the 1000-byte note is cut to 300
    // characters.
    const Case cases[] = {
        {"text-like note", std::string("Nikon\0\x02\x10", 8), std::string("Nikon\0\x02\x10", 8)},
        // Bytes that are not UTF-8 are dropped; the rest shows.
        {"binary note", std::string("AB\xFF\xFE" "CD\xC3\xA9", 8), "ABCD\xC3\xA9"},
        {"long note", long_note, long_note.substr(0, 300)},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        Exiv2::ExifData exif;
        exif["Exif.Image.Model"] = "Maker note test";
        // The value is created with the undefined type and filled from raw bytes, so nothing is
        // parsed on the way into the file.
        Exiv2::DataValue note(Exiv2::undefined);
        note.read(reinterpret_cast<const Exiv2::byte*>(c.bytes.data()), static_cast<long>(c.bytes.size()));
        exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &note);
        const auto tags = block(jpeg_with_exif(dir, "note" + std::to_string(n++) + ".jpg", exif));
        EXPECT_EQ(value(tags, "EXIF:MakerNote"), c.shown) << c.what;
        // A tag beside the note must survive, whatever bytes the note holds.
        EXPECT_EQ(value(tags, "EXIF:Model"), "Maker note test") << c.what;
    }
}
