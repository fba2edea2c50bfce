/*
 * Checks the verdict on tar archives, sound and damaged. Most tests write an archive, sometimes
 * alter its bytes, and compare the status and message that outcome gives for the path. The last
 * one calls the block and the check directly on one FileContext to see that they share their
 * reading of the archive.
 */
#include "formats/tar/tar_block.h"
#include "integrity/integrity.h"
#include "formats/tar/tar_check.h"

#include "support/tar_fixtures.h"
#include "support/temp_dir.h"
#include "support/scan_outcome.h"
#include "support/zip_fixtures.h"

#include <gtest/gtest.h>

using fixture::TarFilter;

namespace {

const std::pair<std::string, std::string> READABLE{"HEALTHY ✅", "TAR archive stream readable."};

}  // namespace

TEST(TarCheck, ReadableArchivesOfEveryCompression)
{
    TempDir dir;
    // The last case puts zstd data under a gz name: the verdict must not depend on the extension
    // matching the compression.
    const std::pair<const char*, TarFilter> cases[] = {
        {"a.tar", TarFilter::none}, {"a.tgz", TarFilter::gzip}, {"a.bz2", TarFilter::bzip2},
        {"a.xz", TarFilter::xz},    {"a.gz", TarFilter::zstd},
    };
    for (const auto& [name, filter] : cases) {
        const auto path = dir.path(name);
        fixture::write_tar(path, {{"dir/", "", AE_IFDIR}, {"dir/big", std::string(300000, 'b')}}, filter);
        EXPECT_EQ(outcome(path), READABLE) << name;
    }
    const auto empty = dir.path("empty.tar");
    fixture::write_tar(empty, {});
    EXPECT_EQ(outcome(empty), READABLE);
}

TEST(TarCheck, GzipWithoutTarIsCorrupt)
{
    TempDir dir;
    const auto path = dir.path("report.gz");
    fixture::write_plain_gzip(path, "a single compressed text file\n");
    EXPECT_EQ(outcome(path), std::make_pair(std::string("CORRUPT ❌"), std::string("Unrecognized archive format")));
}

TEST(TarCheck, TruncationInsideMemberDataIsCorrupt)
{
    TempDir dir;
    // The name stays cut.tar.gz for both, so the second pass is an uncompressed tar under a gzip
    // name. Half of either file ends within noise.bin, well before after.txt.
    for (const auto filter : {TarFilter::gzip, TarFilter::none}) {
        const auto path = dir.path("cut.tar.gz");
        // Random-looking data keeps the compressed stream long enough to cut.
        std::string noise(200000, '\0');
        for (std::size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 2654435761u) >> 13);
        fixture::write_tar(path, {{"noise.bin", noise}, {"after.txt", "x"}}, filter);
        const std::string bytes = fixture::file_bytes(path);
        fixture::put_bytes(path, bytes.substr(0, bytes.size() / 2));
        const auto [status, message] = outcome(path);
        EXPECT_EQ(status, "CORRUPT ❌") << static_cast<int>(filter);
        // Only the status is pinned; the wording may differ between a broken gzip stream and a
        // short tar.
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
    // A gzip stream ends with a four-byte checksum and a four-byte length, low byte first. The
    // third byte from the end is the length's second, so the data and its checksum stay intact and
    // only the length disagrees, by 256.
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
    // Both calls below must get this same object, since the walk's result is kept with it.
    tavrel::FileContext file(path);
    int reports = 0;
    // Counts only reports in members, leaving out progress in other units. With two members, a
    // second walk would raise the count to 4.
    file.set_progress_sink([&](double, double, std::string_view unit) {
        if (unit == "members")
            ++reports;
    });
    tavrel::TagMap tags;
    tavrel::tar_block(file, tags);
    EXPECT_EQ(tavrel::check_tar(file).status, "HEALTHY ✅");
    EXPECT_EQ(reports, 2);  // one walk: each member once
    EXPECT_EQ(*tags.find("TAR:MemberCount"), "2");
}
