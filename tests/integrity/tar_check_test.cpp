/*
 * Writes tar archives, some damaged on purpose, and checks the status and message the integrity
 * scan gives them. The damage is placed at different layers: in the compressed stream, in member
 * data, in header blocks and at the archive's end. Where it concerns headers or the end, the
 * installed GNU tar is run on the same bytes to confirm the expected verdict. One test calls the
 * metadata block and the check on a shared file context to see that the members are walked once.
 */
#include "engine/tar_block.h"
#include "integrity/integrity.h"
#include "integrity/tar_check.h"

#include "support/tar_fixtures.h"
#include "support/temp_dir.h"
#include "support/scan_outcome.h"
#include "support/zip_fixtures.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

using fixture::TarFilter;

namespace {

const std::pair<std::string, std::string> READABLE{"HEALTHY ✅", "TAR archive stream readable."};

}  // namespace

TEST(TarCheck, ReadableArchivesOfEveryCompression)
{
    TempDir dir;
    // The last name says gzip but the content is zstd, so the compression has to be recognised
    // from the bytes and not from the extension.
    const std::pair<const char*, TarFilter> cases[] = {
        {"a.tar", TarFilter::none}, {"a.tgz", TarFilter::gzip}, {"a.bz2", TarFilter::bzip2},
        {"a.xz", TarFilter::xz},    {"a.gz", TarFilter::zstd},
    };
    for (const auto& [name, filter] : cases) {
        const auto path = dir.path(name);
        fixture::write_tar(path, {{"dir/", "", AE_IFDIR}, {"dir/big", std::string(300000, 'b')}}, filter);
        EXPECT_EQ(outcome(path), READABLE) << name;
    }
    // An archive without members is still a readable one, not an empty or unknown file.
    const auto empty = dir.path("empty.tar");
    fixture::write_tar(empty, {});
    EXPECT_EQ(outcome(empty), READABLE);
}

TEST(TarCheck, GzipWithoutTarIsCorrupt)
{
    TempDir dir;
    const auto path = dir.path("report.gz");
    // The gzip layer is intact here, so the verdict can only come from there being no tar inside.
    fixture::write_plain_gzip(path, "a single compressed text file\n");
    EXPECT_EQ(outcome(path), std::make_pair(std::string("CORRUPT ❌"), std::string("Unrecognized archive format")));
}

TEST(TarCheck, TruncationInsideMemberDataIsCorrupt)
{
    TempDir dir;
    // The name stays .tar.gz for both filters, so the second round is a plain tar under a
    // compressed name.
    for (const auto filter : {TarFilter::gzip, TarFilter::none}) {
        const auto path = dir.path("cut.tar.gz");
        // Random-looking data keeps the compressed stream long enough to cut.
        std::string noise(200000, '\0');
        // Takes eight bits from the middle of each product. A run of equal bytes would shrink to
        // almost nothing under gzip.
        for (std::size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 2654435761u) >> 13);
        fixture::write_tar(path, {{"noise.bin", noise}, {"after.txt", "x"}}, filter);
        const std::string bytes = fixture::file_bytes(path);
        // Half of the plain archive is a little over 100,000 bytes, which lies well inside the
        // 200,000 of noise.bin and before the header of after.txt.
        fixture::put_bytes(path, bytes.substr(0, bytes.size() / 2));
        const auto [status, message] = outcome(path);
        EXPECT_EQ(status, "CORRUPT ❌") << static_cast<int>(filter);
        // The wording is left open, as the fault arises in a different layer for each filter.
        EXPECT_FALSE(message.empty());
    }
}

TEST(TarCheck, FlippedTrailerByteIsCorruptAndItsSoundTwinHealthy)
{
    TempDir dir;
    const auto sound = dir.path("sound.tar.gz");
    const auto flipped = dir.path("flipped.tar.gz");
    fixture::write_tar(sound, {{"a.txt", std::string(5000, 'a')}}, TarFilter::gzip);
    std::string bytes = fixture::file_bytes(sound);
    // A gzip stream ends in a four-byte CRC and a four-byte length, lowest byte first. The third
    // byte from the end is the length's second, so the flip changes it by 256 and leaves the CRC
    // matching; hence the message speaks of the length.
    bytes[bytes.size() - 3] ^= 0x01;  // the uncompressed length in the gzip trailer
    fixture::put_bytes(flipped, bytes);
    EXPECT_EQ(outcome(sound), READABLE);
    EXPECT_EQ(outcome(flipped), std::make_pair(std::string("CORRUPT ❌"), std::string("incorrect length check")));
}

TEST(TarCheck, MetadataCheckAndPreviewShareOneWalk)
{
    TempDir dir;
    const auto path = dir.path("shared.tar.bz2");
    fixture::write_tar(path, {{"a", "1"}, {"b", "2"}}, TarFilter::bzip2);
    tavrel::FileContext file(path);
    int reports = 0;
    // Only reports in members are counted, so progress in other units does not disturb the result.
    file.set_progress_sink([&](double, double, std::string_view unit) {
        if (unit == "members")
            ++reports;
    });
    tavrel::TagMap tags;
    // The block goes first and the check follows on the same context; a second walk by the check
    // would raise the count from 2 to 4.
    tavrel::tar_block(file, tags);
    EXPECT_EQ(tavrel::check_tar(file).status, "HEALTHY ✅");
    EXPECT_EQ(reports, 2);  // one walk: each member once
    EXPECT_EQ(*tags.find("TAR:MemberCount"), "2");
}

namespace {

// The same three members written by libarchive and by GNU tar.
std::vector<std::string> sound_plain_tars(const TempDir& dir)
{
    // The sizes 1000, 600 and 1 do not fill their last 512-byte block, so each member's data is
    // followed by padding before the next header.
    const std::vector<fixture::TarMember> members = {
        {"a.txt", std::string(1000, 'a')}, {"b.txt", std::string(600, 'b')}, {"c.txt", "c"}};
    const auto by_libarchive = dir.path("libarchive.tar");
    fixture::write_tar(by_libarchive, members);
    const auto by_gnu_tar = dir.path("gnu.tar");
    const auto files = dir.path("files");
    ::mkdir(files.c_str(), 0755);
    for (const auto& member : members)
        fixture::put_bytes(files + "/" + member.name, member.content);
    // With -C the members are stored under their bare names, as in the libarchive archive, and not
    // under the temporary folder's path.
    const std::string command = "tar --format=gnu -C '" + files + "' -cf '" + by_gnu_tar + "' a.txt b.txt c.txt";
    // Without a working GNU tar the test fails here with an exception instead of quietly covering
    // one writer only.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("GNU tar could not write the fixture");
    return {by_libarchive, by_gnu_tar};
}

}  // namespace

// A header block carries a checksum and the archive ends in zero blocks;
// damage there is called what GNU tar calls it: an error where it exits
// with failure, nothing where it only warns or stays silent.
TEST(TarCheck, HeaderChecksumsAndTheArchiveEndAsGnuTarJudgesThem)
{
    TempDir dir;
    const std::string damaged = "CORRUPT ❌";
    struct Case {
        const char* what;
        // The bytes come in by value, so each case damages its own copy and the sound archive
        // stays as it was for the next.
        std::string (*damage)(std::string bytes, const fixture::TarLayout& layout);
        bool corrupt;
    };
    // A header's mode field starts at offset 100 and its checksum at 148, so the first case makes
    // the content disagree with the checksum and the second the reverse. The rest concern the end:
    // in GNU tar's archive the headers lie at 0, 1536 and 3072 and the end blocks start at 4096.
    const Case cases[] = {
        {"a bit of the second header's mode flipped",
         [](std::string b, const fixture::TarLayout& l) { b[l.headers[1] + 100] ^= 0x01; return b; }, true},
        {"the last header's checksum field changed",
         [](std::string b, const fixture::TarLayout& l) { b[l.headers[2] + 150] ^= 0x02; return b; }, true},
        {"the first end block overwritten",
         [](std::string b, const fixture::TarLayout& l) { b.replace(l.end, 7, "garbage"); return b; }, true},
        {"the second header zeroed (a lone zero block)",
         [](std::string b, const fixture::TarLayout& l) { b.replace(l.headers[1], 512, std::string(512, '\0')); return b; },
         false},
        {"no end blocks at all",
         [](std::string b, const fixture::TarLayout& l) { return b.substr(0, l.end); }, false},
        {"one end block only",
         [](std::string b, const fixture::TarLayout& l) { return b.substr(0, l.end + 512); }, false},
        {"garbage after both end blocks",
         [](std::string b, const fixture::TarLayout& l) { return b.substr(0, l.end + 1024) + "garbage"; }, false},
    };
    for (const auto& sound : sound_plain_tars(dir)) {
        EXPECT_EQ(outcome(sound), READABLE) << sound;
        const std::string bytes = fixture::file_bytes(sound);
        const fixture::TarLayout layout = fixture::tar_layout(bytes);
        // Both assertions must come before the cases, which index the second and third header and
        // cut up to 1024 bytes past the start of the end blocks.
        ASSERT_EQ(layout.headers.size(), 3u) << sound;
        ASSERT_GE(bytes.size(), layout.end + 1024) << sound;
        for (const Case& c : cases) {
            const std::string changed = c.damage(bytes, layout);
            const auto plain = dir.path("damaged.tar");
            fixture::put_bytes(plain, changed);
            // Tests the table itself: if the installed GNU tar judges the damage differently from
            // the corrupt column, the test stops before the scan is compared with it.
            ASSERT_EQ(fixture::gnu_tar_fails(plain), c.corrupt) << c.what << " in " << sound;
            // Packed with gzip after the damage the stream itself is sound:
            // only the headers can tell.
            const auto packed = dir.path("damaged.tar.gz");
            fixture::write_plain_gzip(packed, changed);
            for (const auto& path : {plain, packed}) {
                const auto [status, message] = outcome(path);
                if (c.corrupt)
                    EXPECT_EQ(std::make_pair(status, message), std::make_pair(damaged, std::string("Damaged tar archive")))
                        << c.what << " in " << path << " from " << sound;
                else
                    EXPECT_EQ(std::make_pair(status, message), READABLE) << c.what << " in " << path << " from " << sound;
            }
        }
    }
}
