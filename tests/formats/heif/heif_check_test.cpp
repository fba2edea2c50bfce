/*
 * Runs the integrity check on HEIF and AVIF files and compares its status and message. Files from
 * heif-enc are damaged in set ways and judged by heif-convert as well, so the expected verdict
 * comes from running the tool and is not written down. Further tests cover a file without any
 * image and headers patched to claim huge sizes. The tests need heif-enc and heif-convert on the
 * path.
 */
#include "formats/heif/heif_fixtures.h"
#include "support/scan_outcome.h"
#include "support/zip_fixtures.h"

#include <gtest/gtest.h>

namespace {

const std::string HEALTHY = "HEALTHY ✅";
const std::string CORRUPT = "CORRUPT ❌";

}  // namespace

// Sound files and damaged copies of them: corrupt exactly where libheif's
// own heif-convert fails to decode them; a cut file always is.
TEST(HeifCheck, DecodesEveryImageAsHeifConvertDoes)
{
    TempDir dir;
    const std::string png = heif_fixtures::write_qt(dir, "p.png", image_fixtures::picture(96, 64), "png");
    const std::string sound[] = {
        heif_fixtures::heif_enc(dir.path("one.heic"), "'" + png + "'"),
        heif_fixtures::heif_enc(dir.path("two.heic"), "'" + png + "' '" + png + "'"),
        heif_fixtures::heif_enc(dir.path("one.avif"), "'" + png + "'"),
    };
    for (const std::string& path : sound) {
        const std::string bytes = fixture::file_bytes(path);
        // The cuts shorten the file, while header-zeroed overwrites bytes 20 to 79 and keeps the
        // length, so everything behind them stays at its offset.
        const std::pair<const char*, std::string> copies[] = {
            {"sound", bytes},
            {"cut-half", bytes.substr(0, bytes.size() / 2)},
            {"cut-end", bytes.substr(0, bytes.size() - 8)},
            {"header-zeroed", bytes.substr(0, 20) + std::string(60, '\0') + bytes.substr(80)},
        };
        for (const auto& [damage, content] : copies) {
            // The damage goes before the extension, as in one-cut-half.heic, so the copy keeps the
            // key of its format.
            const std::string copy = path.substr(0, path.rfind('.')) + "-" + damage + path.substr(path.rfind('.'));
            fixture::put_bytes(copy, content);
            // A non-zero exit status counts as a failed decode; the converted picture itself is
            // not looked at.
            const bool tool_fails =
                std::system(("heif-convert '" + copy + "' '" + dir.path("out.png") + "' >/dev/null 2>&1").c_str()) != 0;
            const auto [status, message] = outcome(copy);
            EXPECT_EQ(status, tool_fails ? CORRUPT : HEALTHY) << copy << ": " << message;
            // Stated apart from the tool's verdict, so a cut file must fail in both heif-convert
            // and the check.
            if (std::string_view(damage).starts_with("cut")) {
                EXPECT_EQ(status, CORRUPT) << copy;
            }
            if (!tool_fails) {
                EXPECT_EQ(message, "HEIF container and every image decoded OK.") << copy;
            }
        }
    }
}

TEST(HeifCheck, NoImageAtAllIsCorrupt)
{
    TempDir dir;
    const auto [status, message] = outcome(dir.write("notes.avif", "not an image\n"));
    EXPECT_EQ(status, CORRUPT);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.back() == '\n', false);
}

// A header may claim any size up to libheif's own 32768 x 32768: past the
// decoding limit the image is refused before its planes are allocated.
TEST(HeifCheck, AnImageOverThePixelLimitIsRefusedBeforeDecoding)
{
    TempDir dir;
    const std::string png = heif_fixtures::write_qt(dir, "p.png", image_fixtures::picture(96, 64), "png");
    const std::string path = heif_fixtures::heif_enc(dir.path("big.heic"), "'" + png + "'");
    std::string bytes = fixture::file_bytes(path);
    // ispe: size, type, version and flags, then width and height (big-endian).
    const auto ispe = bytes.find("ispe");
    ASSERT_NE(ispe, std::string::npos);
    // Writes the highest byte first: 16384 is 0x00004000 and becomes 00 00 40 00. It edits the
    // shared buffer, so each round must set both width and height.
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    // 16384 x 8193 is 134234112 pixels, one row of 16384 over the limit. 30000 x 30000 is far over
    // it, though each side is below 32768.
    const std::pair<std::uint32_t, std::uint32_t> SIZES[] = {{16384, 8193}, {30000, 30000}};
    for (const auto& [width, height] : SIZES) {
        // The search found the box type, so width lies 8 bytes on, past the type and the version
        // and flags, and height 12 bytes on.
        put32(ispe + 8, width);
        put32(ispe + 12, height);
        const std::string copy = dir.write("big-" + std::to_string(width) + ".heic", bytes);
        EXPECT_EQ(outcome(copy), (std::pair<std::string, std::string>{
                                     CORRUPT, "Image 1 of 1: Image of " + std::to_string(width) + " x " +
                                                  std::to_string(height) +
                                                  " pixels exceeds the decoding limit of 134217728 pixels."}));
    }
    // Just inside the limit the claim goes on to libheif, which judges it.
    put32(ispe + 8, 16384);
    // 16384 x 8192 is exactly 134217728, so the limit itself is still allowed. The status is left
    // open because the patched size no longer fits the coded picture.
    put32(ispe + 12, 8192);
    const auto [status, message] = outcome(dir.write("edge.heic", bytes));
    EXPECT_EQ(message.find("decoding limit"), std::string::npos) << message;
}
