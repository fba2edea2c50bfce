/*
 * Builds small 7z archives in a temporary folder and compares the 7Z, RAR and ParserError entries
 * that describe_file gives for them. A readable archive yields its member count, names, unpacked
 * size, dates and encryption, in that order. A file that is not the archive its name promises
 * yields a single ParserError with the reason.
 */
#include "engine/engine.h"

#include "formats/archive/archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using fixture::ArchiveFile;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries archive_entries(const std::string& path)
{
    Entries out;
    for (const auto& entry : tavrel::describe_file(path))
        if (entry.first.starts_with("7Z:") || entry.first.starts_with("RAR:") ||
            entry.first.starts_with("ParserError:"))
            out.push_back(entry);
    return out;
}

}  // namespace

TEST(ArchiveBlock, ListsMembersSizesDatesAndEncryption)
{
    TempDir dir;
    std::vector<ArchiveFile> many;
    std::string first_thirty;
    // All 35 members count towards the total and the 350 bytes, but only the first thirty names
    // are listed. Their times are one second apart, so the range runs from 22:13:20 to 22:13:54.
    for (int i = 0; i < 35; ++i) {
        many.push_back({"f" + std::to_string(i) + ".txt", std::string(10, 'a'), false, 1700000000 + i});
        if (i < 30)
            first_thirty += (i ? ", " : "") + many.back().name;
    }
    const auto forty = dir.path("many.7z");
    fixture::write_7z(forty, many);
    const auto one = dir.path("one.7z");
    // The folder goes in first but is expected last, with a slash added, and it adds nothing to
    // the 2048 bytes.
    fixture::write_7z(one, {{"docs", "", true}, {"docs/ünïcode.txt", std::string(2048, 'u')}});
    const auto locked = dir.path("locked.7z");
    fixture::seven_zip_tool(locked, dir.path("locked"), {{"a.txt", "alpha"}, {"b.txt", "beta"}}, "-pSecret");
    const auto hidden = dir.path("hidden.7z");
    // The extra switch encrypts the archive's header as well, so without the password not even
    // names or a count can be read, and a single entry remains.
    fixture::seven_zip_tool(hidden, dir.path("hidden"), {{"a.txt", "alpha"}}, "-pSecret -mhe=on");
    const auto empty = dir.path("empty.7z");
    fixture::write_7z(empty, {});

    // The empty archive has no Modified entry, as there is no time to show, but keeps its empty
    // Members entry.
    const std::pair<std::string, Entries> cases[] = {
        {forty, {{"7Z:MemberCount", "35"}, {"7Z:Members", first_thirty}, {"7Z:UncompressedSize", "350 B"},
                 {"7Z:Modified", "2023:11:14 22:13:20 UTC – 2023:11:14 22:13:54 UTC"}, {"7Z:Encrypted", "No"}}},
        {one, {{"7Z:MemberCount", "2"}, {"7Z:Members", "docs/ünïcode.txt, docs/"}, {"7Z:UncompressedSize", "2.00 KB"},
               {"7Z:Modified", "2023:11:14 22:13:20 UTC"}, {"7Z:Encrypted", "No"}}},
        {empty, {{"7Z:MemberCount", "0"}, {"7Z:Members", ""}, {"7Z:UncompressedSize", "0 B"}, {"7Z:Encrypted", "No"}}},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(archive_entries(path), expected) << path;

    // With only the contents encrypted, the member list is still readable, so all five entries
    // appear.
    const Entries locked_entries = archive_entries(locked);
    ASSERT_EQ(locked_entries.size(), 5u);
    EXPECT_EQ(locked_entries[0], (std::pair<std::string, std::string>{"7Z:MemberCount", "2"}));
    EXPECT_EQ(locked_entries[4], (std::pair<std::string, std::string>{"7Z:Encrypted", "Yes: 2 of 2 members"}));
    EXPECT_EQ(archive_entries(hidden), (Entries{{"7Z:Encrypted", "Yes: the member list too"}}));
}

TEST(ArchiveBlock, WhatIsNoSuchArchiveIsAParserError)
{
    TempDir dir;
    const auto seven = dir.path("real.7z");
    fixture::write_7z(seven, {{"a.txt", "alpha"}});
    const auto as_rar = dir.path("named.rar");
    // These are the bytes of a valid 7z archive, so the failure shows that the name selects the
    // reader.
    fixture::put_bytes(as_rar, fixture::file_bytes(seven));
    const auto text = dir.path("notes.7z");
    fixture::put_bytes(text, "just some text\n");
    const auto cut = dir.path("cut.7z");
    // Forty bytes keep the 32-byte signature header, so the file is still recognized as 7z and the
    // error is about its missing body.
    fixture::put_bytes(cut, fixture::file_bytes(seven).substr(0, 40));
    const std::pair<std::string, Entries> cases[] = {
        {as_rar, {{"ParserError:RAR", "Unrecognized archive format"}}},
        {text, {{"ParserError:7Z", "Unrecognized archive format"}}},
        {cut, {{"ParserError:7Z", "Truncated 7-Zip file body"}}},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(archive_entries(path), expected) << path;
}
