/*
 * Runs describe_file over tar archives written on the spot and compares the tar entries it
 * returns: the member count and the list of names, or a parser error. The archives differ in
 * compression, in name and in whether they hold anything.
 */
#include "engine/engine.h"

#include "support/tar_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using fixture::TarFilter;
using fixture::TarMember;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Keeps the tar and parser error entries in the order they came and drops the rest, so a test can
// compare the whole list and notice an unexpected error.
Entries tar_entries(const std::string& path)
{
    Entries out;
    for (const auto& entry : tavrel::describe_file(path))
        if (entry.first.starts_with("TAR:") || entry.first.starts_with("ParserError:"))
            out.push_back(entry);
    return out;
}

}  // namespace

TEST(TarBlock, EveryKeyOfTheRowReadsEveryCompression)
{
    TempDir dir;
    // Two members here and 33 files below make 35, while the names listed stop at 30: these two
    // and f0 to f27.
    std::vector<TarMember> members = {{"src/", "", AE_IFDIR}, {"src/link", "main.c", AE_IFLNK}};
    std::string first_thirty = "src/, src/link";
    for (int i = 0; i < 33; ++i) {
        members.emplace_back("src/f" + std::to_string(i) + ".c", "int x;");
        if (i < 28)
            first_thirty += ", " + members.back().name;
    }
    // The name only leads to the tar block; the compression is found from the content, as zstd.tar
    // shows.
    const std::pair<const char*, TarFilter> cases[] = {
        {"plain.tar", TarFilter::none}, {"backup.tar.gz", TarFilter::gzip}, {"b.tgz", TarFilter::gzip},
        {"b.bz2", TarFilter::bzip2},    {"b.xz", TarFilter::xz},            {"zstd.tar", TarFilter::zstd},
        {"backup.tar.zst", TarFilter::zstd}, {"b.tzst", TarFilter::zstd},
    };
    for (const auto& [name, filter] : cases) {
        const auto path = dir.path(name);
        fixture::write_tar(path, members, filter);
        EXPECT_EQ(tar_entries(path), (Entries{{"TAR:MemberCount", "35"}, {"TAR:Members", first_thirty}})) << name;
    }
}

TEST(TarBlock, EmptyArchive)
{
    TempDir dir;
    const auto path = dir.path("empty.tar");
    fixture::write_tar(path, {});
    // An archive without members still yields both entries, the list being empty, and no error.
    EXPECT_EQ(tar_entries(path), (Entries{{"TAR:MemberCount", "0"}, {"TAR:Members", ""}}));
}

TEST(TarBlock, GzipWithoutTarInsideIsAnError)
{
    TempDir dir;
    const auto path = dir.path("notes.txt.gz");
    // The gz key leads to the tar block, but what unpacks is 3000 letters with no tar header, so
    // the error stands alone without a count.
    fixture::write_plain_gzip(path, std::string(3000, 'n'));
    EXPECT_EQ(tar_entries(path), (Entries{{"ParserError:TAR", "Unrecognized archive format"}}));
}
