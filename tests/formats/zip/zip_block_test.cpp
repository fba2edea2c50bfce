/*
 * Writes small ZIP files with the fixture helpers, some altered byte by byte afterwards, and
 * compares what describe_file reports about them. For a readable archive four entries are expected
 * in a fixed order: member count, names, uncompressed size and comment. A file that is no archive
 * yields one parser error instead. The entries reflect the directory's records, so an Implode
 * member, odd disk numbers and false sizes do not stop the listing.
 */
#include "engine/engine.h"

#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <gtest/gtest.h>

using fixture::ZipMember;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Keeps only the archive's entries and any parser error, in the order describe_file gives them, so
// the tests' comparisons also fix that order and catch an extra error.
Entries zip_entries(const std::string& path)
{
    Entries out;
    for (const auto& entry : tavrel::describe_file(path))
        if (entry.first.starts_with("ZIP:") || entry.first.starts_with("ParserError:"))
            out.push_back(entry);
    return out;
}

}  // namespace

TEST(ZipBlock, ListsTheFirstThirtyOfFortyMembers)
{
    TempDir dir;
    std::vector<ZipMember> members;
    std::string first_thirty;
    for (int i = 0; i < 40; ++i) {
        members.emplace_back("f" + std::to_string(i) + ".txt", std::string(10, 'a'));
        if (i < 30)
            first_thirty += (i ? ", " : "") + members.back().name;
    }
    const auto path = dir.path("forty.zip");
    fixture::write_zip(path, members);
    // Forty members of 10 bytes make 400 B: count and size cover all of them although the names
    // stop at f29.txt.
    EXPECT_EQ(zip_entries(path), (Entries{{"ZIP:MemberCount", "40"},
                                          {"ZIP:Members", first_thirty},
                                          {"ZIP:UncompressedSize", "400 B"},
                                          {"ZIP:Comment", ""}}));
}

TEST(ZipBlock, FolderEntriesCountAndSizesAddUp)
{
    TempDir dir;
    const auto path = dir.path("Folder.ZIP");  // the key is lower-cased
    const std::string comment = "release build #2";
    fixture::write_zip(path, {ZipMember::folder_entry("docs/"), ZipMember("docs/data.bin", std::string(2048, 'd'))},
                       &comment);
    // Both strings are seven bytes long, so the patch leaves the comment's recorded length and the
    // offsets right.
    fixture::patch_all(path, "build #", "build \xFF");  // not UTF-8: dropped when read
    EXPECT_EQ(zip_entries(path), (Entries{{"ZIP:MemberCount", "2"},
                                          {"ZIP:Members", "docs/, docs/data.bin"},
                                          {"ZIP:UncompressedSize", "2.00 KB"},
                                          {"ZIP:Comment", "release build 2"}}));
}

TEST(ZipBlock, NamesAreDecodedByTheLanguageFlag)
{
    TempDir dir;
    const auto path = dir.path("names.zip");
    // Byte 81 is ü in CP437. The é is stored as the bytes C3 A9, which CP437 reads as ├ and ⌐.
    fixture::write_zip(path, {ZipMember("\x81" "ber.txt", "a").raw_name(), ZipMember("Grüße.txt", "b").utf8_name(),
                              // bit 11 clear, the UTF-8 bytes read as CP437 despite a Unicode Path field
                              ZipMember("é", "c").utf8_name().cp437_comment("\x82")});
    const auto tags = tavrel::describe_file(path);
    EXPECT_EQ(*tags.find("ZIP:Members"), "über.txt, Grüße.txt, ├⌐");
}

TEST(ZipBlock, NotAZipLeavesOnlyTheError)
{
    TempDir dir;
    EXPECT_EQ(zip_entries(dir.write("fake.zip", "PK but nothing more than text")),
              (Entries{{"ParserError:ZIP", "Not a zip archive"}}));
}

TEST(ZipBlock, ListsWhatTheDirectoryHoldsWhateverItsMethodsAndDiskNumbers)
{
    TempDir dir;
    const auto path = dir.path("disks.zip");
    fixture::write_zip(path, {ZipMember("a.txt", "alpha"), ZipMember("b.txt", std::string(2048, 'b'))});
    std::string bytes = fixture::file_bytes(path);
    // The end record closes the file, hence the search from the back. Its disk number lies at
    // offset 4 and the number of the disk where the directory starts at offset 6, two bytes each.
    const auto end = bytes.rfind("PK\x05\x06");
    fixture::put_little_endian(bytes, end + 4, 3, 2);  // "disk 3", on a single file
    fixture::put_little_endian(bytes, end + 6, 3, 2);
    fixture::put_bytes(path, bytes);
    const Entries disks = {{"ZIP:MemberCount", "2"}, {"ZIP:Members", "a.txt, b.txt"},
                           {"ZIP:UncompressedSize", "2.00 KB"}, {"ZIP:Comment", ""}};
    EXPECT_EQ(zip_entries(path), disks);

    const Entries implode = {{"ZIP:MemberCount", "2"}, {"ZIP:Members", "plain.txt, imploded.txt"},
                             {"ZIP:UncompressedSize", "34.38 KB"}, {"ZIP:Comment", ""}};
    EXPECT_EQ(zip_entries(std::string(TAVREL_TEST_DATA) + "/zip/implode.zip"), implode);

    // The overlapped-member bomb is listed as its directory stands.
    const auto one = dir.path("one.zip");
    fixture::write_zip(one, {ZipMember("kernel", std::string(1000, '\0'))});
    const auto bomb = dir.path("bomb.zip");
    fixture::put_bytes(bomb, fixture::overlapped_copies(fixture::file_bytes(one), 10000, 1000000000));
    const auto listed = zip_entries(bomb);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], (std::pair<std::string, std::string>{"ZIP:MemberCount", "10000"}));
    // 10000 claims of 1000000000 bytes are 10^13 bytes, and divided by 1024 four times that gives
    // 9.09.
    EXPECT_EQ(listed[2], (std::pair<std::string, std::string>{"ZIP:UncompressedSize", "9.09 TB"}));
}
