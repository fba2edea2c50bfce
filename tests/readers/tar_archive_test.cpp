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

const std::vector<TarMember> THREE = {
    {"docs/", "", AE_IFDIR},
    {"docs/readme.txt", std::string(3000, 'r')},
    {"docs/link", "readme.txt", AE_IFLNK},
};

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
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const auto listing = tavrel::list_tar(path, tavrel::TarWalk::headers, 10);
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(listing.names, (std::vector<std::string>{"Grüße.txt", std::string(150, 'n')}));
}

TEST(TarArchive, EmptyArchiveHasNoMembers)
{
    TempDir dir;
    const auto path = dir.path("empty.tar");
    fixture::write_tar(path, {});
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
        dir.write("cut.tar", std::string_view(bytes).substr(0, filter == TarFilter::none ? 100000 : bytes.size() / 2));
        EXPECT_NE(message_of(path, tavrel::TarWalk::full), "no failure") << static_cast<int>(filter);
    }
}

TEST(TarArchive, FifosAndFoldersAreRefusedWithAClearMessage)
{
    TempDir dir;
    const auto fifo = dir.path("pipe.tar");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(message_of(fifo, tavrel::TarWalk::headers).find("FIFO"), std::string::npos);
    const auto folder = dir.path("folder.tar");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(message_of(folder, tavrel::TarWalk::headers), folder + ": Is a directory");
}
