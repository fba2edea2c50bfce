/*
 * Checks what the program makes of a JPEG XL file in three places: the entries of describe_file,
 * the report of run_integrity_engine and the page chosen by plan_preview. Each test encodes its
 * own files in a fresh TempDir, so the tests do not depend on one another. The expected values
 * follow from the source picture and the encoder options. For damaged copies, djxl decides what
 * the right verdict is.
 */
#include "engine/engine.h"
#include "preview/preview_plan.h"

#include "formats/jxl/jxl_fixtures.h"
#include "support/scan_outcome.h"
#include "support/zip_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// `group` is a plain prefix, so callers give the colon too, as in "JXL:", to keep out longer group
// names. The entries stay in the order they were written, and comparing the result with a list
// therefore checks the order as well.
Entries entries_of(const std::string& path, std::string_view group)
{
    Entries out;
    for (const auto& entry : tavrel::describe_file(path))
        if (entry.first.starts_with(group))
            out.push_back(entry);
    return out;
}

// The status is compared whole, symbol included.
const std::string HEALTHY = "HEALTHY ✅";
const std::string CORRUPT = "CORRUPT ❌";

}  // namespace

TEST(JxlBlock, SizeSamplesContainerAndBoxes)
{
    TempDir dir;
    // ARGB32 gives the source an alpha channel. The block must report it under Alpha and still
    // count 3 colour channels.
    const std::string png = jxl_fixtures::write_qt(dir, "p.png", image_fixtures::picture(64, 48, QImage::Format_ARGB32), "png");
    const std::string bare = jxl_fixtures::cjxl(png, dir.path("bare.jxl"), "-d 1");
    EXPECT_EQ(entries_of(bare, "JXL:"), (Entries{
                                            {"JXL:Width", "64"},
                                            {"JXL:Height", "48"},
                                            {"JXL:BitsPerSample", "8"},
                                            {"JXL:ColorChannels", "3"},
                                            {"JXL:Alpha", "Yes"},
                                            {"JXL:Container", "No (bare codestream)"},
                                            {"JXL:FrameCount", "1"},
                                            {"JXL:Animated", "No"},
                                        }));

    // A JPEG recompressed without loss keeps its EXIF and XMP in boxes.
    const std::string jpeg = jxl_fixtures::jpeg_with_metadata(dir, "m.jpg");
    const std::string boxed = jxl_fixtures::cjxl(jpeg, dir.path("boxed.jxl"));
    const Entries entries = entries_of(boxed, "JXL:");
    // Gives "(none)" for an absent key, so that a missing entry fails its comparison with a
    // readable text. Both returns must have the same type for the lambda to compile, hence the
    // explicit std::string.
    const auto value = [&](const std::string& key) {
        for (const auto& [k, v] : entries)
            if (k == key)
                return v;
        return std::string("(none)");
    };
    EXPECT_EQ(value("JXL:Width"), "40");
    EXPECT_EQ(value("JXL:Container"), "Yes");
    EXPECT_EQ(value("JXL:JPEGReconstruction"), "Yes");
    // Only the ending is fixed, because the number of bytes depends on how Exiv2 writes the XMP
    // packet.
    EXPECT_TRUE(value("JXL:XMP").ends_with(" bytes")) << value("JXL:XMP");
    const auto all = tavrel::describe_file(boxed);
    // Searched by value among all entries, so the test does not depend on the key under which the
    // make is shown.
    const auto make = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.second == "Tavrel Optics"; });
    EXPECT_NE(make, all.end()) << "the EXIF make is not shown";

    // Three frames of half a second each give the 1.500 s below, and the play count 0 in the PNG
    // gives "for ever".
    const std::string animated = jxl_fixtures::cjxl(jxl_fixtures::apng(dir, "a.png", 3, 32, 24), dir.path("anim.jxl"));
    EXPECT_EQ(entries_of(animated, "JXL:"), (Entries{
                                                {"JXL:Width", "32"},
                                                {"JXL:Height", "24"},
                                                {"JXL:BitsPerSample", "8"},
                                                {"JXL:ColorChannels", "3"},
                                                {"JXL:Alpha", "No"},
                                                {"JXL:Container", "No (bare codestream)"},
                                                {"JXL:FrameCount", "3"},
                                                {"JXL:Animated", "Yes"},
                                                {"JXL:Duration", "1.500 s"},
                                                {"JXL:Loops", "for ever"},
                                            }));
    EXPECT_EQ(*tavrel::run_integrity_engine(animated).find("Scan:Coverage"), "3 frames decoded");

    // The name promises JPEG XL and the content is plain text: the failure must appear as exactly
    // one entry.
    const std::string broken = dir.write("broken.jxl", "not an image at all\n");
    const Entries failed = entries_of(broken, "ParserError:JXL");
    EXPECT_EQ(failed.size(), 1u);
}

// Sound files and damaged copies: corrupt exactly where djxl fails to
// decode them; a cut file always is.
TEST(JxlCheck, DecodesEveryFrameAsDjxlDoes)
{
    TempDir dir;
    const std::string png = jxl_fixtures::write_qt(dir, "p.png", image_fixtures::picture(96, 64), "png");
    // Three kinds of coding, so that the damage below meets different structures: lossy, lossless
    // with a container forced by --container=1, and a recompressed JPEG with metadata.
    const std::string sound[] = {
        jxl_fixtures::cjxl(png, dir.path("lossy.jxl"), "-d 1"),
        jxl_fixtures::cjxl(png, dir.path("lossless.jxl"), "-d 0 --container=1"),
        jxl_fixtures::cjxl(jxl_fixtures::jpeg_with_metadata(dir, "m.jpg"), dir.path("jpeg.jxl")),
    };
    for (const std::string& path : sound) {
        const auto report = tavrel::run_integrity_engine(path);
        EXPECT_EQ(*report.find("Scan:Status"), HEALTHY) << path;
        EXPECT_EQ(*report.find("Scan:Evidence"), "Fully decoded, no checksum: every frame decoded; JPEG XL stores no checksum");
        EXPECT_EQ(*report.find("Scan:Coverage"), "1 frame decoded");
        const std::string bytes = fixture::file_bytes(path);
        // Changes every seventh byte from the middle to the end. XOR with 0x55 flips four bits, so
        // a touched byte cannot keep its value.
        std::string flipped = bytes;
        for (std::size_t at = bytes.size() / 2; at < bytes.size(); at += 7)
            flipped[at] = static_cast<char>(flipped[at] ^ 0x55);
        std::string overwritten = bytes;
        // Puts 40 zero bytes in at one third of the file. With 300 bytes, 40 are replaced from
        // offset 100 on and the size stays. With 90 bytes only 30 would be removed, the copy would
        // grow to 100, and the substr below cuts it back to 90.
        overwritten.replace(bytes.size() / 3, std::min<std::size_t>(40, bytes.size() / 3), std::string(40, '\0'));
        const std::pair<const char*, std::string> copies[] = {
            {"cut-half", bytes.substr(0, bytes.size() / 2)},
            {"cut-end", bytes.substr(0, bytes.size() - 4)},
            {"flipped", flipped},
            {"overwritten", overwritten.substr(0, bytes.size())},
        };
        for (const auto& [damage, content] : copies) {
            // lossy.jxl becomes lossy-cut-half.jxl beside it, so the sound file stays as it was
            // and each copy can be told from the others in a failure message.
            const std::string copy = path.substr(0, path.rfind('.')) + "-" + damage + ".jxl";
            fixture::put_bytes(copy, content);
            const auto [status, message] = outcome(copy);
            // Changed bytes need not stop a decoder, and the format has no checksum to reveal
            // them, so the expected status comes from djxl instead of from the kind of damage.
            EXPECT_EQ(status, jxl_fixtures::djxl_decodes(copy, dir) ? HEALTHY : CORRUPT) << copy << ": " << message;
            // For cut files agreement with djxl is not enough: the status must be CORRUPT even if
            // djxl were to accept the rest.
            if (std::string_view(damage).starts_with("cut")) {
                EXPECT_EQ(status, CORRUPT) << copy;
            }
        }
    }
}

TEST(JxlPreview, TheFirstFrameFittedToTheBox)
{
    TempDir dir;
    // 80 x 40 is enlarged to the width 750, a factor of 9.375, which makes the height 40 * 9.375 =
    // 375.
    const std::string png = jxl_fixtures::write_qt(dir, "p.png", image_fixtures::picture(80, 40), "png");
    const std::string path = jxl_fixtures::cjxl(png, dir.path("a.jxl"), "-d 0");
    const tavrel::PreviewPlan plan = tavrel::plan_preview(path, tavrel::Availability{}, tavrel::PreviewStep::missing,
                                                          tavrel::PreviewImageData::png);
    ASSERT_EQ(plan.page, tavrel::PreviewPage::image);
    EXPECT_EQ(plan.width, 750);
    EXPECT_EQ(plan.height, 375);
    // The plan's numbers alone do not show that the picture was scaled, so its PNG bytes are
    // decoded and measured too.
    QImage shown;
    ASSERT_TRUE(shown.loadFromData(reinterpret_cast<const uchar*>(plan.image_png.data()),
                                   static_cast<int>(plan.image_png.size()), "PNG"));
    EXPECT_EQ(shown.size(), QSize(750, 375));
    // Content that cannot be decoded leads to the hex page, not to an image page without a
    // picture.
    const std::string broken = dir.write("broken.jxl", "not an image\n");
    EXPECT_EQ(tavrel::plan_preview(broken, tavrel::Availability{}, tavrel::PreviewStep::missing).page,
              tavrel::PreviewPage::hex);
}
