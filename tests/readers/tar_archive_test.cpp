/*
 * Writes small tar archives in several formats and compressions, then checks how the reader lists,
 * walks and refuses them. Damage is made by rewriting the finished file with bytes changed, cut or
 * appended, so those tests first write a sound archive and then alter it. Two helpers turn the
 * outcome of a walk or a read into text, with a fixed phrase for success, which lets sound and
 * broken inputs share one comparison. The locale test changes process-wide state and puts it back
 * before it compares.
 */
#include "readers/tar_archive.h"

#include "support/tar_fixtures.h"
#include "support/temp_dir.h"

#include <clocale>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

using fixture::TarFilter;
using fixture::TarMember;

namespace {

// Shared by the compression, trailer and progress tests, which rely on there being three members
// in this order; a change here changes their expected names and counts.
const std::vector<TarMember> THREE = {
    {"docs/", "", AE_IFDIR},
    {"docs/readme.txt", std::string(3000, 'r')},
    {"docs/link", "readme.txt", AE_IFLNK},
};

// Only std::runtime_error becomes text; an exception of another type escapes and fails the test.
// The callback drops the names, as only the outcome matters.
std::string message_of(const std::string& path, tavrel::TarWalk walk)
{
    try {
        tavrel::walk_tar(path, walk, [](const std::string&) {});
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

}  // namespace

TEST(TarArchive, CompressionIsRecognisedFromContent)
{
    TempDir dir;
    for (const auto filter : {TarFilter::none, TarFilter::gzip, TarFilter::bzip2, TarFilter::xz, TarFilter::zstd}) {
        // One misleading name for all: only the bytes decide.
        const auto path = dir.path("archive.tar");
        fixture::write_tar(path, THREE, filter);
        for (const auto walk : {tavrel::TarWalk::headers, tavrel::TarWalk::full}) {
            // The limit of 2 caps the names but not the count: the symbolic link is still counted
            // as the third member.
            const auto listing = tavrel::list_tar(path, walk, 2);
            EXPECT_EQ(listing.member_count, 3u) << static_cast<int>(filter);
            EXPECT_EQ(listing.names, (std::vector<std::string>{"docs/", "docs/readme.txt"}));
        }
    }
}

TEST(TarArchive, HeaderVariantsAndNameDecoding)
{
    TempDir dir;
    const auto path = dir.path("names.tar");
    // ustar and GNU headers hold raw bytes; a byte that is not UTF-8 is dropped.
    for (const int format : {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FORMAT_TAR_GNUTAR}) {
        fixture::write_tar(path, {{"caf\xE9.txt", "x"}, {"Grüße.txt"}},
                           TarFilter::none, format);
        EXPECT_EQ(tavrel::list_tar(path, tavrel::TarWalk::headers, 10).names,
                  (std::vector<std::string>{"caf.txt", "Grüße.txt"}));
    }
    // pax stores UTF-8, which libarchive would convert to the locale's charset:
    // the names must survive a process running under "C".
    fixture::write_tar(path, {{"Grüße.txt", "x"}, {std::string(150, 'n')}},
                       TarFilter::gzip, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED);
    // The pointer returned by setlocale may be overwritten by the next call, so the name is copied
    // before the locale is changed.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const auto listing = tavrel::list_tar(path, tavrel::TarWalk::headers, 10);
    std::setlocale(LC_ALL, before.c_str());
    // The 150-character name has no slash to split at and exceeds the 100-byte header field, so it
    // too must come from a pax record.
    EXPECT_EQ(listing.names, (std::vector<std::string>{"Grüße.txt", std::string(150, 'n')}));
}

TEST(TarArchive, EmptyArchiveHasNoMembers)
{
    TempDir dir;
    const auto path = dir.path("empty.tar");
    fixture::write_tar(path, {});
    // An archive with no members still has its end-of-archive blocks and yields 0, unlike the
    // zero-byte file in the next test, which fails.
    EXPECT_EQ(tavrel::walk_tar(path, tavrel::TarWalk::full, [](const std::string&) {}), 0u);
}

TEST(TarArchive, WhatIsNotATarArchiveFails)
{
    TempDir dir;
    const auto gzip = dir.path("single.gz");
    fixture::write_plain_gzip(gzip, std::string(20000, 'q') + " one compressed text file");
    const auto small_gzip = dir.path("small.gz");
    fixture::write_plain_gzip(small_gzip, "tiny");
    const auto text = dir.write("notes.tar", "plain words, not a tar archive at all");
    const auto empty = dir.write("empty.tar", "");
    for (const auto& path : {gzip, small_gzip, text, empty})
        EXPECT_EQ(message_of(path, tavrel::TarWalk::headers), "Unrecognized archive format") << path;
}

TEST(TarArchive, TruncationIsFoundByTheFullWalk)
{
    TempDir dir;
    const std::vector<TarMember> members = {{"big.bin", std::string(200000, 'b')},
                                            {"after.txt", "x"}};
    for (const auto filter : {TarFilter::gzip, TarFilter::none}) {
        const auto path = dir.path("cut.tar");
        fixture::write_tar(path, members, filter);
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Half of the gzip file ends inside the compressed stream. The plain archive is cut at
        // 100000 bytes, inside the 200000 bytes of big.bin, so after.txt is lost as well.
        dir.write("cut.tar", std::string_view(bytes).substr(0, filter == TarFilter::none ? 100000 : bytes.size() / 2));
        EXPECT_NE(message_of(path, tavrel::TarWalk::full), "no failure") << static_cast<int>(filter);
    }
}

TEST(TarArchive, FifosAndFoldersAreRefusedWithAClearMessage)
{
    TempDir dir;
    const auto fifo = dir.path("pipe.tar");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
    // refusal must happen without such a wait or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(message_of(fifo, tavrel::TarWalk::headers).find("FIFO"), std::string::npos);
    const auto folder = dir.path("folder.tar");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(message_of(folder, tavrel::TarWalk::headers), folder + ": Is a directory");
}

namespace {

std::string read_message(const std::string& path, const tavrel::ExpansionBudget& budget = {})
{
    try {
        tavrel::read_tar(path, budget);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(TarArchive, TheCompressedStreamIsReadToItsTrailer)
{
    // One byte of each format's trailer changed: gzip's CRC-32, bzip2's
    // combined CRC, xz's stream footer, the last block of a zstd frame
    // (libarchive writes it without a content checksum). Before, the walk
    // stopped at the tar end and never met them.
    struct Case {
        TarFilter filter;
        std::size_t from_end;
        const char* message;
    };
    // from_end counts back from the file size. A gzip file ends in a 4-byte CRC-32 and a 4-byte
    // length, so 7 hits the second CRC byte; the xz footer is 12 bytes and opens with its CRC-32,
    // so 9 hits the last byte of that.
    const Case cases[] = {
        {TarFilter::gzip, 7, "incorrect data check"},
        {TarFilter::bzip2, 2, "data integrity (CRC) error in data"},
        {TarFilter::xz, 9, "Compressed data is corrupt"},
        {TarFilter::zstd, 2, "Data corruption detected"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto path = dir.path("a.tar.x");
        fixture::write_tar(path, THREE, c.filter);
        EXPECT_EQ(read_message(path), "no failure") << static_cast<int>(c.filter);
        std::string bytes = bytes_of(path);
        bytes[bytes.size() - c.from_end] ^= 0x10;
        dir.write("a.tar.x", bytes);
        EXPECT_EQ(read_message(path), c.message) << static_cast<int>(c.filter);
    }
}

TEST(TarArchive, DataAfterTheStreamIsJudgedAsTheCompressorsOwnTestJudgesIt)
{
    struct Case {
        TarFilter filter;
        std::string tail;
        bool accepted;
    };
    // Sixteen is a multiple of four, which the xz format requires of zero padding after a stream;
    // another length could turn the accepted xz case into a failure.
    const std::string zeros(16, '\0');
    const std::string garbage = "garbage after the end";
    const Case cases[] = {
        {TarFilter::gzip, zeros, true},     {TarFilter::gzip, garbage, true},
        {TarFilter::bzip2, zeros, true},    {TarFilter::bzip2, garbage, true},
        {TarFilter::xz, zeros, true},       {TarFilter::xz, garbage, false},
        {TarFilter::zstd, zeros, false},    {TarFilter::zstd, garbage, false},
        {TarFilter::none, garbage, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto path = dir.path("tail.tar.x");
        fixture::write_tar(path, THREE, c.filter);
        dir.write("tail.tar.x", bytes_of(path) + c.tail);
        EXPECT_EQ(read_message(path) == "no failure", c.accepted)
            << static_cast<int>(c.filter) << " " << c.tail.size() << " " << read_message(path);
    }
    // A second gzip member after the first is read too, and checked.
    const auto two = dir.path("two.tar.gz");
    const auto second = dir.path("second.gz");
    fixture::write_tar(two, THREE, TarFilter::gzip);
    fixture::write_plain_gzip(second, "appended member");
    const std::string sound_second = bytes_of(second);
    dir.write("two.tar.gz", bytes_of(two) + sound_second);
    EXPECT_EQ(read_message(two), "no failure");
    std::string bad_second = sound_second;
    // Six from the end lies in the second member's CRC-32, not in its length field.
    bad_second[bad_second.size() - 6] ^= 0x01;
    // The file now ends in the sound member, so the single-member archive is written again before
    // the bad one is appended.
    fixture::write_tar(two, THREE, TarFilter::gzip);
    dir.write("two.tar.gz", bytes_of(two) + bad_second);
    EXPECT_EQ(read_message(two), "incorrect data check");
}

TEST(TarArchive, ExpansionBudgetStopsJustOverItsBoundsAndNotUnder)
{
    TempDir dir;
    const std::vector<TarMember> zeros = {{"zeros.bin", std::string(3 << 20, '\0')}};
    const auto plain = dir.path("zeros.tar");
    const auto packed = dir.path("zeros.tar.gz");
    fixture::write_tar(plain, zeros);
    fixture::write_tar(packed, zeros, TarFilter::gzip);
    const std::uint64_t produced = bytes_of(plain).size();
    const std::uint64_t compressed = bytes_of(packed).size();
    // Dividing this way rounds up: 1000 bytes from 300 give (1000 + 299) / 300 = 4, and 4 times
    // 300 covers 1000 while 3 times 300 does not.
    const std::uint64_t ratio = (produced + compressed - 1) / compressed;  // the smallest ratio it stays within
    ASSERT_GT(ratio, 100u);
    struct Case {
        std::uint64_t min_bytes;
        std::uint64_t ratio;
        bool stops;
    };
    // The budget stops only when both bounds are exceeded; reaching min_bytes exactly does not
    // count as over.
    const Case cases[] = {
        {produced - 1, ratio - 1, true},  // past both
        {produced, ratio - 1, false},     // past the ratio only
        {produced - 1, ratio, false},     // past the floor only
        {produced, ratio, false},
    };
    for (const Case& c : cases) {
        const tavrel::ExpansionBudget budget{c.min_bytes, c.ratio};
        EXPECT_EQ(read_message(packed, budget), c.stops ? budget.message() : "no failure")
            << c.min_bytes << " " << c.ratio;
    }
    EXPECT_EQ(tavrel::ExpansionBudget{}.message(), "Compressed data expands more than 1000\u00D7 (a decompression bomb)");
}

TEST(TarArchive, CompressionIsOneLayerDeepAsTarItselfReadsIt)
{
    // A tar.gz compressed again is a gzip file holding a gzip file: `tar -tzf`
    // calls it no tar archive, and so does this reader, at once, instead of
    // unpacking layer after layer.
    TempDir dir;
    const auto inner = dir.path("inner.tar.gz");
    fixture::write_tar(inner, THREE, TarFilter::gzip);
    const auto outer = dir.path("outer.tar.gz.gz");
    fixture::write_plain_gzip(outer, bytes_of(inner));
    EXPECT_EQ(read_message(outer), "Unrecognized archive format");
    EXPECT_EQ(tavrel::read_tar(inner).names.size(), 3u);
}

TEST(TarArchive, ProgressCountsMembers)
{
    TempDir dir;
    const auto path = dir.path("three.tar.xz");
    fixture::write_tar(path, THREE, TarFilter::xz);
    std::vector<std::uint64_t> seen;
    tavrel::read_tar(path, {}, [&](std::uint64_t members) { seen.push_back(members); });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(TarArchive, XzDictionaryJustUnderAndOverTheDecoderMemoryLimit)
{
    // The dictionary size byte of the xz block header, raised after the
    // fact (with the header's CRC-32 made right again): 768 MiB stays under
    // the 1 GiB decoder limit, 1 GiB itself needs a little more than that.
    TempDir dir;
    const auto path = dir.path("dict.tar.xz");
    fixture::write_tar(path, THREE, TarFilter::xz);
    const std::string sound = bytes_of(path);
    const std::size_t block = 12;  // after the stream header
    // The first header byte stores the size as a number of 4-byte units less one, so a stored 2
    // means 12 bytes, CRC included.
    const std::size_t header_size = (static_cast<unsigned char>(sound[block]) + 1) * 4;
    const auto filter = sound.find("\x21\x01", block + 2);
    // The match must lie before the header's CRC; a failed search gives npos, the largest value,
    // and fails here too.
    ASSERT_LT(filter, block + header_size - 4);
    // The code maps to (2 | (code & 1)) << (code / 2 + 11): 35 gives 3 << 28 and 36 gives 2 << 29,
    // which is 1 << 30. The size is only an upper bound for the decoder, so the compressed data
    // stays valid.
    const auto with_dictionary = [&](unsigned char code) {
        std::string bytes = sound;
        bytes[filter + 2] = static_cast<char>(code);
        const auto* header = reinterpret_cast<const unsigned char*>(bytes.data() + block);
        // The checksum covers the header without its last four bytes, where it is then stored
        // lowest byte first. It must be computed after the size byte is changed.
        const std::uint32_t crc = tavrel::crc32_update(0, {header, header_size - 4});
        for (int i = 0; i < 4; ++i)
            bytes[block + header_size - 4 + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
        return bytes;
    };
    dir.write("dict.tar.xz", with_dictionary(35));  // 3 << 28 bytes
    EXPECT_EQ(read_message(path), "no failure");
    dir.write("dict.tar.xz", with_dictionary(36));  // 1 << 30 bytes
    EXPECT_EQ(read_message(path), "Memory usage limit reached");
}
