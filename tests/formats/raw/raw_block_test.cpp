/*
 * Runs camera raw files through describe_file and checks the rows built from LibRaw's reading
 * together with the EXIF and location rows beside them. Most inputs are DNG files written by the
 * fixtures, some with EXIF data added afterwards; one test uses an installed photograph.
 * entries_of selects groups in listing order for exact comparisons, and value_of looks up single
 * rows where only some matter. The tests also fix which source supplies the exposure and where a
 * parser error stands in the listing.
 */
#include "engine/engine.h"

#include "formats/raw/raw_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Keeps the order of the listing, not that of the groups. An entry is added once per matching
// prefix, so no prefix passed here should begin with another, or rows would appear twice.
Entries entries_of(const std::string& path, std::initializer_list<std::string_view> groups)
{
    Entries out;
    for (const auto& entry : tavrel::describe_file(path))
        for (std::string_view group : groups)
            if (entry.first.starts_with(group))
                out.push_back(entry);
    return out;
}

// Returns the first match, or null when the key is absent, which lets tests tell a missing row
// from an empty one. The pointer refers into the given entries and is valid only while they live
// unchanged.
const std::string* value_of(const Entries& entries, std::string_view key)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
    return found == entries.end() ? nullptr : &found->second;
}

}  // namespace

TEST(RawBlock, CameraSensorPatternAndPreviewOfADng)
{
    TempDir dir;
    // Changes size, maker, model and preview together, so that rows with fixed values would show.
    // The first case below uses the layout's defaults: 64 x 48 with a 32 x 24 preview.
    raw_fixtures::DngLayout wide;
    wide.width = 100;
    wide.height = 60;
    wide.make = "Maker";
    wide.model = "Wide One";
    wide.preview_width = 50;
    wide.preview_height = 30;
    raw_fixtures::DngLayout bare;
    // Without a preview the RAW:Preview row is expected to be missing altogether, not empty; the
    // other rows match the default file's.
    bare.preview = false;
    const std::pair<std::string, Entries> cases[] = {
        {raw_fixtures::write_dng(dir.path("a.dng")),
         {{"RAW:Make", "Tavrel"}, {"RAW:Model", "Test Camera"}, {"RAW:SensorWidth", "64"}, {"RAW:SensorHeight", "48"},
          {"RAW:Width", "64"}, {"RAW:Height", "48"}, {"RAW:CFAPattern", "RGGB"}, {"RAW:DNGVersion", "1.4.0.0"},
          {"RAW:Decoder", "packed_dng_load_raw"}, {"RAW:Preview", "JPEG, 32 x 24"}}},
        {raw_fixtures::write_dng(dir.path("wide.dng"), wide),
         {{"RAW:Make", "Maker"}, {"RAW:Model", "Wide One"}, {"RAW:SensorWidth", "100"}, {"RAW:SensorHeight", "60"},
          {"RAW:Width", "100"}, {"RAW:Height", "60"}, {"RAW:CFAPattern", "RGGB"}, {"RAW:DNGVersion", "1.4.0.0"},
          {"RAW:Decoder", "packed_dng_load_raw"}, {"RAW:Preview", "JPEG, 50 x 30"}}},
        {raw_fixtures::write_dng(dir.path("bare.dng"), bare),
         {{"RAW:Make", "Tavrel"}, {"RAW:Model", "Test Camera"}, {"RAW:SensorWidth", "64"}, {"RAW:SensorHeight", "48"},
          {"RAW:Width", "64"}, {"RAW:Height", "48"}, {"RAW:CFAPattern", "RGGB"}, {"RAW:DNGVersion", "1.4.0.0"},
          {"RAW:Decoder", "packed_dng_load_raw"}}},
    };
    // Parser errors are selected too, so a file that yields the right rows but also an error does
    // not pass.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(entries_of(path, {"RAW:", "ParserError:"}), expected) << path;
}

TEST(RawBlock, ExifAndTheGpsPositionAsForJpeg)
{
    TempDir dir;
    Exiv2::ExifData exif;
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(400);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
    // Degrees, minutes and seconds as fractions: 10 degrees 30 minutes is 10.5, made negative by
    // the S below, and 20 degrees 15 minutes is 20.25, left positive by E.
    exif["Exif.GPSInfo.GPSLatitude"] = "10/1 30/1 0/1";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    exif["Exif.GPSInfo.GPSLongitude"] = "20/1 15/1 0/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    const std::string dng = raw_fixtures::with_exif(raw_fixtures::write_dng(dir.path("gps.dng")), exif);
    const Entries entries = entries_of(dng, {"RAW:", "EXIF:", "Location:", "ParserError:"});
    ASSERT_NE(value_of(entries, "RAW:Make"), nullptr);
    EXPECT_EQ(value_of(entries, "ParserError:RAW"), nullptr);
    // EXIF:Make is not set above; it comes from the DNG as first written, so it also shows that
    // adding EXIF data kept the existing tags. 1/125 is expected as 0.008 and 56/10 as 5.6.
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"EXIF:Make", "Tavrel"},
        {"EXIF:ISOSpeedRatings", "400"},
        {"EXIF:ExposureTime", "0.008"},
        {"EXIF:FNumber", "5.6"},
        {"Location:Latitude", "-10.500000"},
        {"Location:Longitude", "20.250000"},
    };
    for (const auto& [key, value] : expected) {
        const std::string* found = value_of(entries, key);
        // Stops before the null pointer would be read on the next line.
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
    ASSERT_NE(value_of(entries, "Location:GoogleMapsLink"), nullptr);
    // The link drops trailing zeros, -10.5 rather than the -10.500000 of the latitude row, so the
    // two formats are checked separately.
    EXPECT_TRUE(value_of(entries, "Location:GoogleMapsLink")->ends_with("?q=-10.5,20.25"));
    // The exposure is shown once, where the EXIF data holds it.
    for (std::string_view key : {"RAW:ISO", "RAW:ExposureTime", "RAW:Aperture"})
        EXPECT_EQ(value_of(entries, key), nullptr) << key;
    // The RAW group comes before the EXIF rows.
    EXPECT_TRUE(entries.front().first.starts_with("RAW:"));
}

// Where the EXIF data lacks the exposure time and f-number but gives them as
// APEX values, LibRaw's reading of those fills them in.
TEST(RawBlock, ExposureFromLibRawWhereTheExifDataHasNone)
{
    TempDir dir;
    Exiv2::ExifData exif;
    exif["Exif.Photo.ShutterSpeedValue"] = Exiv2::Rational(7, 1);  // 2^-7 s
    exif["Exif.Photo.ApertureValue"] = Exiv2::URational(5, 1);     // f/2^2.5
    const std::string dng = raw_fixtures::with_exif(raw_fixtures::write_dng(dir.path("apex.dng")), exif);
    const Entries entries = entries_of(dng, {"RAW:", "EXIF:"});
    // Proves that the added EXIF data was read. Otherwise the missing exposure time checked next
    // could simply mean that no EXIF data was found.
    ASSERT_NE(value_of(entries, "EXIF:ShutterSpeedValue"), nullptr);
    EXPECT_EQ(value_of(entries, "EXIF:ExposureTime"), nullptr);
    // 2 to the power 7 is 128, giving 1/128 s; 2 to the power 2.5 is about 5.66, shown with one
    // decimal as f/5.7.
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"RAW:ExposureTime", "1/128 s"},
        {"RAW:Aperture", "f/5.7"},
    };
    for (const auto& [key, value] : expected) {
        const std::string* found = value_of(entries, key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
    // No sensitivity was given in either form, so the row must be absent rather than show a zero.
    EXPECT_EQ(value_of(entries, "RAW:ISO"), nullptr);
}

TEST(RawBlock, WhatLibRawCannotReadIsAParserErrorAfterTheExifExiv2Read)
{
    TempDir dir;
    const Entries text = entries_of(dir.write("notes.nef", "not an image\n"), {"RAW:", "ParserError:"});
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].first, "ParserError:RAW");
    EXPECT_FALSE(text[0].second.empty());

    // A plain TIFF is no camera raw file, but its EXIF still shows.
    const QByteArray tiff = image_fixtures::encoded(image_fixtures::picture(20, 10), "tiff");
    // The size is passed explicitly because TIFF data contains zero bytes, at which a plain
    // character pointer would end the content.
    const std::string path = dir.write("plain.dng", std::string_view(tiff.constData(), static_cast<std::size_t>(tiff.size())));
    const Entries plain = entries_of(path, {"RAW:", "EXIF:", "ParserError:"});
    ASSERT_FALSE(plain.empty());
    // Being last puts the error after the EXIF rows, so LibRaw's refusal does not discard what was
    // read before it.
    EXPECT_EQ(plain.back().first, "ParserError:RAW");
    EXPECT_EQ(value_of(plain, "RAW:Make"), nullptr);
}

// A real photograph no test wrote: a Canon EOS 30D's CR2 (rawtran-doc).
TEST(RawBlock, ARealCanonFile)
{
    const std::string original = "/usr/share/doc/rawtran/IMG_5952.CR2";
    if (!std::filesystem::exists(original))
        GTEST_SKIP() << original << " is not installed (rawtran-doc)";
    const Entries entries = entries_of(original, {"RAW:", "EXIF:", "ParserError:"});
    // Takes the leading run of RAW rows and stops at the first row of another group. The exact
    // comparison below therefore also requires the group to come first and unbroken.
    const Entries raw(entries.begin(), std::find_if(entries.begin(), entries.end(),
                                                    [](const auto& e) { return !e.first.starts_with("RAW:"); }));
    const Entries expected = {
        {"RAW:Make", "Canon"}, {"RAW:Model", "EOS 30D"}, {"RAW:Lens", "EF-S 18-55mm f/3.5-5.6"},
        {"RAW:SensorWidth", "3596"}, {"RAW:SensorHeight", "2360"}, {"RAW:Width", "3522"}, {"RAW:Height", "2348"},
        {"RAW:CFAPattern", "RGGB"}, {"RAW:Decoder", "lossless_jpeg_load_raw"}, {"RAW:Preview", "JPEG, 1728 x 1152"},
    };
    EXPECT_EQ(raw, expected);
    // The model keeps the maker's name here, unlike RAW:Model above. An exposure time of 0.0025 is
    // 1/400 s, and a whole f-number still shows one decimal.
    const std::pair<std::string_view, std::string_view> exif[] = {
        {"EXIF:Model", "Canon EOS 30D"}, {"EXIF:ISOSpeedRatings", "640"}, {"EXIF:ExposureTime", "0.0025"},
        {"EXIF:FNumber", "22.0"}};
    for (const auto& [key, value] : exif) {
        const std::string* found = value_of(entries, key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
    EXPECT_EQ(value_of(entries, "ParserError:RAW"), nullptr);
}
