/*
 * Encodes small Qt images with heif-enc and compares the metadata that describe_file reports for
 * them. Each test writes its inputs to its own temporary folder, then filters the report by key
 * prefix with entries_of and compares the rest as an ordered list. The cases cover image
 * properties, EXIF carried over from a JPEG, and a file that is no image.
 */
#include "engine/engine.h"

#include "formats/heif/heif_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Keeps the report's order. An entry is added once for each prefix it matches, so the prefixes
// passed in must not overlap.
Entries entries_of(const std::string& path, std::initializer_list<std::string_view> groups)
{
    Entries out;
    for (const auto& entry : tavrel::describe_file(path))
        for (std::string_view group : groups)
            if (entry.first.starts_with(group))
                out.push_back(entry);
    return out;
}

}  // namespace

TEST(HeifBlock, SizeDepthChromaAlphaImagesAndProfile)
{
    TempDir dir;
    // ARGB32 gives this PNG an alpha channel, while the RGB32 one below has none; the Alpha rows
    // depend on that difference.
    const std::string png = heif_fixtures::write_qt(dir, "p.png", image_fixtures::picture(64, 48, QImage::Format_ARGB32), "png");
    QImage deep = image_fixtures::picture(32, 20, QImage::Format_RGBA64);
    const std::string png16 = heif_fixtures::write_qt(dir, "deep.png", deep, "png");
    const std::string opaque = heif_fixtures::write_qt(dir, "o.png", image_fixtures::picture(64, 48, QImage::Format_RGB32), "png");

    const std::string heic = heif_fixtures::heif_enc(dir.path("a.heic"), "'" + opaque + "'");
    // The opaque image comes first and is the primary one, so Alpha is No although the second
    // image has an alpha channel.
    const std::string two = heif_fixtures::heif_enc(dir.path("two.heif"), "'" + opaque + "' '" + png + "'");
    const std::string avif = heif_fixtures::heif_enc(dir.path("a.avif"), "'" + png + "'");
    // 10 bits from a 16-bit PNG: x265 writes them (libaom here refuses).
    const std::string deep_heic = heif_fixtures::heif_enc(dir.path("deep.heic"), "'" + png16 + "'", "-b 10");

    // The lists are complete and in order: an extra, missing or moved HEIF entry fails the case.
    const std::pair<std::string, Entries> cases[] = {
        {heic, {{"HEIF:Brand", "heic"}, {"HEIF:Width", "64"}, {"HEIF:Height", "48"}, {"HEIF:BitDepth", "8"},
                {"HEIF:Chroma", "4:4:4"}, {"HEIF:Alpha", "No"}, {"HEIF:ImageCount", "1"}, {"HEIF:PrimaryImage", "1 of 1"}}},
        {two, {{"HEIF:Brand", "heic"}, {"HEIF:Width", "64"}, {"HEIF:Height", "48"}, {"HEIF:BitDepth", "8"},
               {"HEIF:Chroma", "4:4:4"}, {"HEIF:Alpha", "No"}, {"HEIF:ImageCount", "2"}, {"HEIF:PrimaryImage", "1 of 2"}}},
        {avif, {{"HEIF:Brand", "avif"}, {"HEIF:Width", "64"}, {"HEIF:Height", "48"}, {"HEIF:BitDepth", "8"},
                {"HEIF:Chroma", "4:4:4"}, {"HEIF:Alpha", "Yes"}, {"HEIF:ImageCount", "1"}, {"HEIF:PrimaryImage", "1 of 1"},
                {"HEIF:ColorProfile", "nclx: primaries 2, transfer 2, matrix 6, full range"}}},
        {deep_heic, {{"HEIF:Brand", "heic"}, {"HEIF:Width", "32"}, {"HEIF:Height", "20"}, {"HEIF:BitDepth", "10"},
                     {"HEIF:Chroma", "4:4:4"}, {"HEIF:Alpha", "Yes"}, {"HEIF:ImageCount", "1"},
                     {"HEIF:PrimaryImage", "1 of 1"}}},
    };
    // Asking for ParserError entries too makes a failed read show its message in the mismatch.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(entries_of(path, {"HEIF:", "ParserError:"}), expected) << path;
}

TEST(HeifBlock, ExifAndTheGpsPositionAsForJpeg)
{
    TempDir dir;
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Tavrel Camera";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 50);
    // 10 degrees 30 minutes south is -(10 + 30/60) = -10.5, the latitude looked for at the end.
    exif["Exif.GPSInfo.GPSLatitude"] = "10/1 30/1 0/1";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    exif["Exif.GPSInfo.GPSLongitude"] = "20/1 15/1 0/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    const std::string jpeg = heif_fixtures::jpeg_with_exif(dir, "photo.jpg", exif);
    const std::string heic = heif_fixtures::heif_enc(dir.path("photo.heic"), "'" + jpeg + "'");
    const Entries from_jpeg = entries_of(jpeg, {"EXIF:", "Location:"});
    const Entries from_heic = entries_of(heic, {"EXIF:", "Location:"});
    // Without this, two empty lists would compare equal and the test would prove nothing.
    ASSERT_FALSE(from_jpeg.empty());
    EXPECT_EQ(from_heic, from_jpeg);
    EXPECT_NE(std::find(from_heic.begin(), from_heic.end(),
                        std::pair<std::string, std::string>{"Location:Latitude", "-10.500000"}),
              from_heic.end());
}

TEST(HeifBlock, WhatLibheifCannotReadIsAParserError)
{
    TempDir dir;
    const std::string text = dir.write("notes.heic", "not an image\n");
    const Entries entries = entries_of(text, {"HEIF:", "ParserError:"});
    // Exactly one entry: the error replaces the HEIF group instead of following a partial one. The
    // assertion also guards the indexing below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "ParserError:HEIF");
    EXPECT_FALSE(entries[0].second.empty());
}
