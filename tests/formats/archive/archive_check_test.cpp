/*
 * Checks the verdicts on 7z and RAR files against inputs of known state. The tests write archives
 * into a temporary folder with 7-Zip, with libarchive or byte by byte, damage some of them in
 * memory, and compare the status and message that outcome() gives for the path. For the damaged 7z
 * copies the expected status comes from running `7z t` on the same file, so the 7z command must be
 * installed. The tests of the expansion budget, the member limit and the shared walk call the
 * reader or the check directly instead.
 */
#include "formats/archive/archive_check.h"
#include "readers/archive_members.h"

#include "formats/archive/archive_fixtures.h"
#include "support/scan_outcome.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using fixture::ArchiveFile;

namespace {

// The status is compared whole, so the symbol after the word is part of what is expected.
const std::string HEALTHY = "HEALTHY ✅";
const std::string CORRUPT = "CORRUPT ❌";

// Sound 7z files in the codecs and layouts 7-Zip writes, and libarchive's.
std::vector<std::string> sound_archives(const TempDir& dir)
{
    // The two noise members barely shrink, so each archive stays far larger than 9096 bytes, the
    // highest fixed offset at which the damage below cuts.
    const std::vector<ArchiveFile> files = {
        {"noise.bin", fixture::noise(150000)}, {"text.txt", std::string(40000, 't')}, {"more.bin", fixture::noise(60000, 7)}};
    std::vector<std::string> paths;
    const std::pair<const char*, const char*> tool_cases[] = {
        {"lzma2.7z", ""}, {"stored.7z", "-mx=0"}, {"bzip2.7z", "-m0=BZip2"},
        {"ppmd.7z", "-m0=PPMd"}, {"deflate.7z", "-m0=Deflate"}, {"not-solid.7z", "-ms=off"},
    };
    for (const auto& [name, options] : tool_cases) {
        paths.push_back(dir.path(name));
        // Each case packs from its own `.d` folder, because 7-Zip takes in whatever the folder
        // holds; the archive itself lies outside it.
        fixture::seven_zip_tool(paths.back(), dir.path(std::string(name) + ".d"), files, options);
    }
    paths.push_back(dir.path("libarchive.7z"));
    fixture::write_7z(paths.back(), files);
    return paths;
}

}  // namespace

// Every sound archive and damaged copies of it (cut, overwritten, zeroed,
// bits flipped in the data and in the header at the end): the verdict is
// corrupt exactly where `7z t` fails.
TEST(ArchiveCheck, SevenZipAsSevenZipItselfJudgesIt)
{
    TempDir dir;
    int damaged_seen = 0;
    for (const std::string& sound : sound_archives(dir)) {
        const std::string bytes = fixture::file_bytes(sound);
        // Changes one bit in a fresh copy, so that no damage builds on an earlier one.
        auto flipped = [&](std::size_t at) { std::string b = bytes; b[at] ^= 0x04; return b; };
        // Offset 40 is the ninth byte after the 32-byte signature header, and 20 bytes before the
        // end lies in the header that 7z keeps last. The overwritten and zeroed copies keep their
        // length (1000 + 2000 = 3000 and 5000 + 4096 = 9096), so the bytes after the damage stay
        // at their offsets.
        const std::pair<const char*, std::string> copies[] = {
            {"sound", bytes},
            {"cut-half", bytes.substr(0, bytes.size() / 2)},
            {"cut-last-byte", bytes.substr(0, bytes.size() - 1)},
            {"flipped-data", flipped(bytes.size() / 3)},
            {"flipped-early", flipped(40)},
            {"flipped-header", flipped(bytes.size() - 20)},
            {"overwritten", bytes.substr(0, 1000) + std::string(2000, 'X') + bytes.substr(3000)},
            {"zeroed", bytes.substr(0, 5000) + std::string(4096, '\0') + bytes.substr(9096)},
            {"trailing-garbage", bytes + "garbage"},
        };
        for (const auto& [damage, content] : copies) {
            // Drops the three characters of `.7z` first: lzma2.7z with cut-half becomes
            // lzma2-cut-half.7z.
            const std::string path = sound.substr(0, sound.size() - 3) + "-" + damage + ".7z";
            fixture::put_bytes(path, content);
            // The tool's exit status sets the expectation, so nothing is hard-coded for debatable
            // copies such as the one with trailing garbage.
            const bool tool_fails = fixture::run_quietly("7z t -bd '" + path + "'") != 0;
            damaged_seen += tool_fails ? 1 : 0;
            const auto [status, message] = outcome(path);
            EXPECT_EQ(status, tool_fails ? CORRUPT : HEALTHY) << path << ": " << message;
            if (!tool_fails) {
                EXPECT_EQ(message, "7Z CRC checks passed for all members.") << path;
            }
        }
    }
    // Seven archives in nine copies make 63 files. Without this floor the loop would also pass if
    // 7-Zip accepted nearly every copy.
    EXPECT_GT(damaged_seen, 30);  // the damage reached the data, not only padding
}

TEST(ArchiveCheck, DamagedDataNamesTheFirstBadMember)
{
    TempDir dir;
    const auto path = dir.path("stored.7z");
    fixture::seven_zip_tool(path, dir.path("stored"), {{"first.txt", std::string(5000, 'f')}, {"second.txt", std::string(5000, 's')}},
                            "-mx=0");
    std::string bytes = fixture::file_bytes(path);
    // With -mx=0 the contents lie uncompressed behind the 32-byte signature header: first.txt
    // fills offsets 32 to 5031 and second.txt starts at 5032. Offset 6032 is therefore 1000 bytes
    // into second.txt, and first.txt stays whole.
    bytes[32 + 6000] ^= 0x01;  // inside the second member's stored bytes
    fixture::put_bytes(path, bytes);
    const auto [status, message] = outcome(path);
    EXPECT_EQ(status, CORRUPT);
    // Only the start is compared; the reason given in the parentheses is left open.
    EXPECT_TRUE(message.starts_with("First bad file: second.txt (")) << message;
}

TEST(ArchiveCheck, PasswordProtectedArchivesAreEncrypted)
{
    TempDir dir;
    const std::vector<ArchiveFile> files = {{"a.txt", "alpha"}, {"b.txt", "beta"}};
    const auto data = dir.path("data.7z");
    fixture::seven_zip_tool(data, dir.path("data"), files, "-pSecret");
    const auto headers = dir.path("headers.7z");
    // -mhe=on encrypts the header too, so not even the names can be listed. With -p alone the list
    // stays readable, which is why the first message can count members and this one cannot.
    fixture::seven_zip_tool(headers, dir.path("headers"), files, "-pSecret -mhe=on");
    EXPECT_EQ(outcome(data), (std::pair<std::string, std::string>{
                                 "ENCRYPTED 🔒", "7Z headers intact; 2 of 2 members are password-protected."}));
    EXPECT_EQ(outcome(headers), (std::pair<std::string, std::string>{
                                    "ENCRYPTED 🔒", "7Z member list and content are password-protected."}));
}

// No RAR writer is packaged: RAR is held to what is not a RAR archive and to
// RAR signatures followed by damage.
TEST(ArchiveCheck, WhatIsNoSoundRarIsCorrupt)
{
    TempDir dir;
    const auto seven = dir.path("a.7z");
    fixture::write_7z(seven, {{"a.txt", "alpha"}});
    // The signatures contain NUL bytes, so those strings are built with an explicit length;
    // without it the text would end at the first NUL. A new case needs its length counted the same
    // way.
    const std::pair<const char*, std::string> cases[] = {
        {"seven.rar", fixture::file_bytes(seven)},
        {"text.rar", "not an archive at all\n"},
        {"empty.rar", ""},
        {"rar4.rar", std::string("Rar!\x1a\x07\x00", 7) + fixture::noise(300)},
        {"rar5.rar", std::string("Rar!\x1a\x07\x01\x00", 8) + fixture::noise(300)},
        {"rar4-signature-only.rar", std::string("Rar!\x1a\x07\x00", 7)},
        // libarchive alone takes this one for an empty archive
        {"rar5-garbage-header.rar",
         std::string("Rar!\x1a\x07\x01\x00\xbb\x77\x33\xef\xab\x66\x22\xde\x9a\x56\x11\xcd\x89\x45\x01\xbc", 24) +
             std::string(284, '\x11')},
    };
    for (const auto& [name, bytes] : cases) {
        const auto path = dir.path(name);
        fixture::put_bytes(path, bytes);
        const auto [status, message] = outcome(path);
        EXPECT_TRUE(status.starts_with("CORRUPT")) << name << ": " << status;
        EXPECT_FALSE(message.empty()) << name;
    }
}

TEST(ArchiveCheck, OutputPastTheBudgetIsABomb)
{
    TempDir dir;
    const auto path = dir.path("zeros.7z");
    // 4 MiB of zeros pack into far less than a hundredth of their size, so the output passes both
    // the 1 MiB and the ratio of 100 in the budget below.
    fixture::write_7z(path, {{"zeros", std::string(4 << 20, '\0')}});
    const tavrel::ExpansionBudget tight{.min_bytes = 1 << 20, .ratio = 100};
    try {
        (void)tavrel::read_member_archive(path, tavrel::MemberArchiveKind::seven_zip, tight);
        FAIL() << "no bomb found";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), tight.message());
    }
    // The same file reads under the default budget, which shows that the tight budget alone caused
    // the refusal.
    EXPECT_EQ(tavrel::read_member_archive(path, tavrel::MemberArchiveKind::seven_zip).members.size(), 1u);
}

TEST(ArchiveCheck, MembersPastTheLimitEndTheWalk)
{
    TempDir dir;
    const auto path = dir.path("four.7z");
    fixture::write_7z(path, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    try {
        (void)tavrel::read_member_archive(path, tavrel::MemberArchiveKind::seven_zip, {}, {}, 3);
        FAIL() << "no limit met";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "7-Zip archive lists more than 3 members");
    }
    // The limit is inclusive: four members pass a limit of 4, while a limit of 3 ends in the
    // exception above.
    EXPECT_EQ(tavrel::read_member_archive(path, tavrel::MemberArchiveKind::seven_zip, {}, {}, 4).members.size(), 4u);
}

TEST(ArchiveCheck, MetadataCheckAndPreviewShareOneWalk)
{
    TempDir dir;
    const auto path = dir.path("shared.7z");
    fixture::write_7z(path, {{"a", "1"}, {"b", "2"}});
    tavrel::FileContext file(path);
    int reports = 0;
    // The sink must be set before the first check, or the reports of that walk would go uncounted.
    file.set_progress_sink([&](double, double, std::string_view unit) {
        if (unit == "members")
            ++reports;
    });
    EXPECT_EQ(tavrel::check_seven_zip(file).status, HEALTHY);
    EXPECT_EQ(tavrel::check_seven_zip(file).status, HEALTHY);
    // Two members and two checks give two reports, which fits one report per member from a single
    // walk; a second walk would bring the count to 4.
    EXPECT_EQ(reports, 2);
}

// The smallest sound RAR5 archive, written out by hand: a main header and
// the end-of-archive header, each behind its CRC32. 7-Zip tests it as sound.
TEST(ArchiveCheck, AnEmptyRar5ArchiveIsHealthy)
{
    TempDir dir;
    const auto path = dir.path("empty5.rar");
    // The length is 8 bytes of signature plus two headers of 8 bytes each. It has to be given
    // because the literal contains NUL bytes.
    fixture::put_bytes(path, std::string("Rar!\x1a\x07\x01\x00"
                                         "\xc5\x1a\x33\x32\x03\x01\x00\x00"
                                         "\x19\xb2\x3a\x35\x03\x05\x00\x00",
                                         24));
    // Confirms the handwritten bytes with 7-Zip first, so that a slip in them shows up here and
    // not as a wrong verdict below.
    EXPECT_EQ(fixture::run_quietly("7z t -bd '" + path + "'"), 0);
    EXPECT_EQ(outcome(path), (std::pair<std::string, std::string>{HEALTHY, "RAR CRC checks passed for all members."}));
}
