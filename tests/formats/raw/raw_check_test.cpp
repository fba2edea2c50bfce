#include "engine/engine.h"
#include "formats/raw/raw_fixtures.h"
#include "support/console_capture.h"
#include "support/scan_outcome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

const std::string HEALTHY = "HEALTHY ✅";
const std::string CORRUPT = "CORRUPT ❌";
const std::string WITH_PREVIEW = "Camera raw data unpacked and embedded preview decoded OK.";

// LibRaw's own decoder (at half size, which still unpacks every raw pixel),
// which exits with 0 whatever it meets: what it says is its verdict.
bool dcraw_emu_fails(const std::string& path)
{
    const std::string said = path + ".said";
    std::system(("dcraw_emu -h -Z - '" + path + "' >/dev/null 2>'" + said + "'").c_str());
    return std::filesystem::file_size(said) > 0;
}

std::string report_value(const std::string& path, std::string_view key)
{
    const auto report = tavrel::run_integrity_engine(path);
    const auto* value = report.find(std::string(key));
    return value ? *value : "none";
}

}  // namespace

// The crafted DNG and damaged copies of it: cut anywhere it is corrupt,
// also where LibRaw's own dcraw_emu reads on past the end of a directory; a
// damaged preview, which dcraw_emu never reads, is corrupt too; otherwise
// the verdict is dcraw_emu's. Overwritten plain samples read as other
// samples, which the evidence row owns up to.
TEST(RawCheck, UnpacksTheMosaicAndDecodesThePreview)
{
    TempDir dir;
    const std::string sound = raw_fixtures::write_dng(dir.path("sound.dng"));
    const std::string bytes = fixture::file_bytes(sound);
    const std::size_t jpeg = bytes.find("\xFF\xD8\xFF");
    ASSERT_NE(jpeg, std::string::npos);
    // libtiff writes the preview's strip, IFD0, the mosaic's strips, then the SubIFD.
    const std::size_t mosaic = bytes.size() - 64 * 48 * 2 - 200;
    ASSERT_GT(mosaic, jpeg + 300);
    for (const std::size_t cut : {std::size_t{1}, std::size_t{4}, std::size_t{8}, std::size_t{30}, std::size_t{500},
                                  bytes.size() / 2, bytes.size() - 16}) {
        const std::string path = dir.write("cut-" + std::to_string(cut) + ".dng", bytes.substr(0, bytes.size() - cut));
        const auto [status, message] = outcome(path);
        EXPECT_EQ(status, CORRUPT) << cut << " bytes cut: " << message;
        if (cut <= 8) {
            EXPECT_TRUE(message.starts_with("File cut short: a read wanted ")) << message;
        }
    }
    struct Copy {
        const char* name;
        std::string content;
        std::string status;
        std::string message_start;
    };
    const Copy copies[] = {
        {"sound", bytes, HEALTHY, WITH_PREVIEW},
        {"header-zeroed", std::string(8, '\0') + bytes.substr(8), CORRUPT, "Unsupported file format"},
        {"samples-overwritten", bytes.substr(0, mosaic + 100) + std::string(64, '\x55') + bytes.substr(mosaic + 164),
         HEALTHY, WITH_PREVIEW},
        {"preview-overwritten", bytes.substr(0, jpeg + 200) + std::string(64, '\x55') + bytes.substr(jpeg + 264),
         CORRUPT, "Embedded preview: "},
    };
    for (const Copy& copy : copies) {
        const std::string path = dir.write(std::string(copy.name) + ".dng", copy.content);
        const auto [status, message] = outcome(path);
        EXPECT_EQ(status, copy.status) << copy.name << ": " << message;
        EXPECT_TRUE(message.starts_with(copy.message_start)) << copy.name << ": " << message;
        if (!message.starts_with("Embedded preview: ")) {
            EXPECT_EQ(dcraw_emu_fails(path), copy.status == CORRUPT) << copy.name;
        }
    }
    // Plain 16-bit samples prove their layout only.
    EXPECT_EQ(report_value(sound, "Scan:Evidence"), "Structure only: uncompressed raw samples read to their end");
    EXPECT_EQ(report_value(sound, "Scan:Coverage"), "3,072 raw pixels unpacked");

    raw_fixtures::DngLayout bare;
    bare.preview = false;
    EXPECT_EQ(outcome(raw_fixtures::write_dng(dir.path("bare.dng"), bare)),
              std::make_pair(HEALTHY, std::string("Camera raw data unpacked OK.")));
}

// A real photograph no test wrote (a Canon EOS 30D's CR2, shipped by
// rawtran-doc) and damaged copies of it, judged as LibRaw's dcraw_emu
// judges them except where the damage is in the preview only the check
// decodes; a cut copy always fails.
TEST(RawCheck, ARealCanonFileAndItsDamagedCopies)
{
    const std::string original = "/usr/share/doc/rawtran/IMG_5952.CR2";
    if (!std::filesystem::exists(original))
        GTEST_SKIP() << original << " is not installed (rawtran-doc)";
    TempDir dir;
    const std::string bytes = fixture::file_bytes(original);
    ASSERT_EQ(outcome(original), std::make_pair(HEALTHY, WITH_PREVIEW));
    EXPECT_EQ(report_value(original, "Scan:Evidence"),
              "Fully decoded, no checksum: compressed raw data decoded; raw formats store no checksum");
    const std::size_t n = bytes.size();
    std::string flipped = bytes;
    flipped[n / 2] = static_cast<char>(flipped[n / 2] ^ 0x10);
    const std::pair<const char*, std::string> copies[] = {
        {"cut-90", bytes.substr(0, n * 9 / 10)},
        {"cut-40", bytes.substr(0, n * 4 / 10)},
        {"cut-1k", bytes.substr(0, n - 1024)},
        {"zeroed-raw", bytes.substr(0, n * 6 / 10) + std::string(4096, '\0') + bytes.substr(n * 6 / 10 + 4096)},
        {"overwritten-raw", bytes.substr(0, n * 3 / 4) + std::string(4096, '\x5A') + bytes.substr(n * 3 / 4 + 4096)},
        {"bit-flipped", flipped},
    };
    for (const auto& [name, content] : copies) {
        const std::string path = dir.write(std::string(name) + ".cr2", content);
        const auto [status, message] = outcome(path);
        const bool tool_fails = dcraw_emu_fails(path);
        if (!message.starts_with("Embedded preview: ")) {
            EXPECT_EQ(status, tool_fails ? CORRUPT : HEALTHY) << name << ": " << message;
        }
        if (std::string_view(name).starts_with("cut")) {
            EXPECT_EQ(status, CORRUPT) << name;
        }
    }
}

// A mosaic whose stated size passes the pixel limit is refused before LibRaw
// takes any memory for it; one of exactly the limit is read, and its strips
// are found short.
TEST(RawCheck, ASizeBeyondThePixelLimitIsRefusedBeforeUnpacking)
{
    TempDir dir;
    const std::string bytes = fixture::file_bytes(raw_fixtures::write_dng(dir.path("sound.dng")));
    const auto huge = outcome(dir.write("huge.dng", raw_fixtures::with_mosaic_size(bytes, 60000, 60000)));
    EXPECT_EQ(huge, std::make_pair(CORRUPT, std::string("Image of 60000 x 60000 pixels exceeds the decoding limit of "
                                                        "134217728 pixels.")));
    const auto big = outcome(dir.write("big.dng", raw_fixtures::with_mosaic_size(bytes, 16384, 8192)));
    EXPECT_EQ(big.first, CORRUPT);
    EXPECT_EQ(big.second.find("exceeds the decoding limit"), std::string::npos) << big.second;
}

TEST(RawCheck, NothingLibRawSaysReachesTheConsole)
{
    TempDir dir;
    const std::string sound = raw_fixtures::write_dng(dir.path("sound.dng"));
    const std::string bytes = fixture::file_bytes(sound);
    const std::string cut = dir.write("cut.dng", bytes.substr(0, bytes.size() * 3 / 4));
    const std::string text = dir.write("text.pef", "not a raw file\n");
    DescriptorCapture console({1, 2});
    for (const std::string& path : {sound, cut, text}) {
        (void)tavrel::run_integrity_engine(path);
        (void)tavrel::describe_file(path);
    }
    EXPECT_EQ(console.text(), "");
}

TEST(RawCheck, NoRawFileAtAllIsCorrupt)
{
    TempDir dir;
    for (const char* name : {"notes.cr2", "notes.cr3", "notes.nef", "notes.raf", "notes.arw"}) {
        const std::string path = dir.write(name, "not a raw file\n");
        const auto [status, message] = outcome(path);
        EXPECT_EQ(status, CORRUPT) << name;
        EXPECT_FALSE(message.empty()) << name;
    }
}
