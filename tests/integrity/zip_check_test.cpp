#include "integrity/integrity.h"

#include "support/temp_dir.h"
#include "support/scan_outcome.h"
#include "support/zip_fixtures.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

using fixture::ZipMember;

namespace {

void damage(const std::string& path, const std::string& payload)
{
    std::string bytes = fixture::file_bytes(path);
    const auto at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    fixture::put_bytes(path, bytes);
}

}  // namespace

TEST(ZipCheck, HealthyArchive)
{
    TempDir dir;
    const auto path = dir.path("ok.zip");
    fixture::write_zip(path, {ZipMember::folder_entry("d/"), ZipMember("d/a.txt", std::string(70000, 'a'))});
    EXPECT_EQ(outcome(path), std::make_pair(std::string("HEALTHY ✅"), std::string("ZIP CRC checks passed for all members.")));
}

TEST(ZipCheck, NamesTheSecondOfTwoDamagedMembersByItsStoredName)
{
    TempDir dir;
    const auto path = dir.path("bad.zip");
    std::vector<ZipMember> members;
    for (int i = 1; i <= 5; ++i)
        members.push_back(ZipMember("m" + std::to_string(i), "data of member " + std::to_string(i)).store());
    members[1].name = "caf\x82.txt";  // CP437 é
    members[1].raw_name();
    fixture::write_zip(path, members);
    damage(path, "data of member 2");
    damage(path, "data of member 4");
    EXPECT_EQ(outcome(path), std::make_pair(std::string("CORRUPT ❌"), std::string("First bad file: café.txt")));
}

TEST(ZipCheck, TruncatedOrFakeArchiveIsCorrupt)
{
    TempDir dir;
    const auto path = dir.path("cut.zip");
    fixture::write_zip(path, {ZipMember("a.txt", std::string(5000, 'a')), ZipMember("b.txt", "b")});
    const std::string bytes = fixture::file_bytes(path);
    fixture::put_bytes(path, bytes.substr(0, bytes.size() - 30));
    EXPECT_EQ(outcome(path), std::make_pair(std::string("CORRUPT ❌"), std::string("Not a zip archive")));
    EXPECT_EQ(outcome(dir.write("text.zip", "hello")),
              std::make_pair(std::string("CORRUPT ❌"), std::string("Not a zip archive")));
}

TEST(ZipCheck, DamagedLocalHeaderNamesItsMemberByTheDirectorysName)
{
    TempDir dir;
    const auto path = dir.path("local.zip");
    fixture::write_zip(path, {ZipMember("readme.txt", std::string(2000, 'r')), ZipMember("data.csv", "a,b\n1,2\n"),
                              ZipMember("last.txt", "end")});
    const std::string sound = fixture::file_bytes(path);
    const auto second = sound.find("data.csv");  // the local header's copy comes first
    ASSERT_NE(second, std::string::npos);
    const auto central = sound.find("PK\x01\x02", sound.find("PK\x01\x02") + 1);
    ASSERT_NE(central, std::string::npos);

    std::string renamed = sound;
    renamed[second + 2] = '.';  // "da.a.csv" in the local header only
    std::string moved = sound;
    moved[central + 44] = '\x7F';  // the directory's local header offset far beyond the end

    for (const std::string& bytes : {renamed, moved}) {
        fixture::put_bytes(path, bytes);
        EXPECT_EQ(outcome(path), std::make_pair(std::string("CORRUPT ❌"), std::string("First bad file: data.csv")));
    }
    fixture::put_bytes(path, sound);
    EXPECT_EQ(outcome(path).first, "HEALTHY ✅");
}

namespace {

std::string warning_of(const std::string& path)
{
    const auto report = tavrel::run_integrity_engine(path);
    const auto* warning = report.find("Scan:Warning");
    return warning ? *warning : "none";
}

}  // namespace

TEST(ZipCheck, EveryDecodableMethodIsTestedAndTheOthersNamedWithoutCallingTheArchiveCorrupt)
{
    const std::string data = std::string(TAVREL_TEST_DATA) + "/zip/";
    struct Case {
        const char* file;
        const char* warning;
    };
    const Case cases[] = {
        // bzip2 and LZMA members beside stored, deflate, zstd and xz ones.
        {"methods.zip", "none"},
        // The same two methods as Python's zipfile writes them.
        {"python_zipfile.zip", "none"},
        {"implode.zip", "1 member not tested, compression method not supported: imploded.txt (Implode)"},
        {"deflate64.zip", "1 member not tested, compression method not supported: deflate64.txt (Deflate64)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(data + c.file),
                  std::make_pair(std::string("HEALTHY ✅"), std::string("ZIP CRC checks passed for all members.")))
            << c.file;
        EXPECT_EQ(warning_of(data + c.file), c.warning) << c.file;
    }
}

TEST(ZipCheck, OverlappedMemberBombIsCorruptAtOnce)
{
    // Ten thousand directory records over one local header, claiming 1 GB
    // each: 10 TB from a few hundred kilobytes.
    TempDir dir;
    const auto one = dir.path("one.zip");
    fixture::write_zip(one, {ZipMember("kernel", std::string(1 << 20, '\0'))});
    const auto bomb = dir.path("bomb.zip");
    fixture::put_bytes(bomb, fixture::overlapped_copies(fixture::file_bytes(one), 10000, 1000000000));
    EXPECT_EQ(outcome(bomb), std::make_pair(std::string("CORRUPT ❌"),
                                            std::string("Overlapping ZIP members: kernel and kernel share bytes "
                                                        "(an overlapped-member ZIP bomb)")));
}

namespace {

const std::pair<std::string, std::string> CRC_PASSED{"HEALTHY ✅", "ZIP CRC checks passed for all members."};

std::pair<std::string, std::string> first_bad(const std::string& name)
{
    return {"CORRUPT ❌", "First bad file: " + name};
}

// Where the header with `signature` for the member named `name` starts: a
// local header ("PK\3\4", name at 30) or a directory record ("PK\1\2", name
// at 46).
std::size_t header_of(const std::string& bytes, const std::string& signature, const std::string& name)
{
    const std::size_t name_at = signature == "PK\x03\x04" ? 30 : 46;
    const std::size_t length_at = signature == "PK\x03\x04" ? 26 : 28;
    for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
        const auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + length_at])) |
                            static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + length_at + 1])) << 8;
        if (length == name.size() && bytes.compare(at + name_at, name.size(), name) == 0)
            return at;
    }
    throw std::runtime_error("no header for " + name);
}

std::uint16_t flags_at(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

// The general-purpose flags say how a member is stored (encrypted, where its
// sizes are, how its name is encoded); a local header that says otherwise
// than the directory is damaged, except where writers are known to differ.
TEST(ZipCheck, LocalFlagsMustRepeatTheDirectorysWhereTheyMeanSomething)
{
    TempDir dir;
    const auto path = dir.path("flags.zip");
    const std::string umlaut = "gr\xC3\xBC\xC3\x9F" "e.txt";
    fixture::write_zip(path, {ZipMember("a.txt", std::string(5000, 'a')), ZipMember("b.txt", "stored").store(),
                              ZipMember(umlaut, "utf-8 name").utf8_name()});
    const std::string sound = fixture::file_bytes(path);
    ASSERT_EQ(outcome(path), CRC_PASSED);
    ASSERT_TRUE(flags_at(sound, header_of(sound, "PK\x01\x02", umlaut) + 8) & 0x0800);
    struct Case {
        const char* what;
        std::string signature;  // whose flags change
        std::string member;
        std::uint16_t toggle;
        std::pair<std::string, std::string> expected;
    };
    const std::string local = "PK\x03\x04";
    const std::string central = "PK\x01\x02";
    const Case cases[] = {
        {"a reserved bit in a local header", local, "b.txt", 0x0010, first_bad("b.txt")},
        {"encryption claimed by a local header", local, "a.txt", 0x0001, first_bad("a.txt")},
        {"a reserved bit in a directory record", central, "a.txt", 0x1000, first_bad("a.txt")},
        // The directory's word on encryption stands, as it always has.
        {"encryption claimed by the directory alone", central, "a.txt", 0x0001,
         {"CORRUPT ❌", "No password provided"}},
        {"the UTF-8 flag lost from a non-ASCII name's local header", local, umlaut, 0x0800, first_bad("grüße.txt")},
        // What writers really do differently, and harmlessly:
        {"the UTF-8 flag on an ASCII name", local, "a.txt", 0x0800, CRC_PASSED},
        {"the data-descriptor bit in the local header only", local, "a.txt", 0x0008, CRC_PASSED},
        {"another deflate level", central, "a.txt", 0x0004, CRC_PASSED},
    };
    for (const Case& c : cases) {
        std::string bytes = sound;
        const std::size_t at = header_of(bytes, c.signature, c.member) + (c.signature == local ? 6 : 8);
        fixture::put_little_endian(bytes, at, flags_at(bytes, at) ^ c.toggle, 2);
        fixture::put_bytes(path, bytes);
        EXPECT_EQ(outcome(path), c.expected) << c.what;
    }
}

// Info-ZIP writing to a pipe puts each member's sizes into a data descriptor
// after its data, so only the directory's compressed size says where the
// member ends; a deflate stream that stops short of it has lost its end.
TEST(ZipCheck, DataDescriptorMembersEndWhereTheirStreamEnds)
{
    TempDir dir;
    const auto files = dir.path("files");
    ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
    fixture::put_bytes(files + "/a.txt", std::string(20000, 'a') + "end");
    fixture::put_bytes(files + "/b.txt", "second member");
    const auto path = dir.path("piped.zip");
    const std::string command = "cd '" + files + "' && zip -q - a.txt b.txt | cat > '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string sound = fixture::file_bytes(path);
    const std::size_t record = header_of(sound, "PK\x01\x02", "a.txt");
    ASSERT_TRUE(flags_at(sound, record + 8) & 0x0008);
    EXPECT_EQ(outcome(path), CRC_PASSED);

    std::string longer = sound;
    longer[record + 20] = static_cast<char>(longer[record + 20] + 1);  // the compressed size, one byte more
    fixture::put_bytes(path, longer);
    EXPECT_EQ(outcome(path), first_bad("a.txt"));
}

// The end record's comment length is the last field an archive declares:
// a comment cut short is a file cut short, while bytes after the comment
// are what writers pad an archive written to a pipe with.
TEST(ZipCheck, EndRecordCommentCutShortIsCorruptPaddingAfterItIsNot)
{
    TempDir dir;
    const auto path = dir.path("comment.zip");
    const std::string comment = "archive note";
    fixture::write_zip(path, {ZipMember("a.txt", std::string(3000, 'a'))}, &comment);
    const std::string with_comment = fixture::file_bytes(path);
    fixture::write_zip(path, {ZipMember("a.txt", std::string(3000, 'a'))});
    std::string claims_one = fixture::file_bytes(path);
    claims_one[claims_one.rfind("PK\x05\x06") + 20] = 1;  // a one-byte comment that is not there

    const std::pair<std::string, std::string> inconsistent{"CORRUPT ❌", "Zip archive inconsistent"};
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {with_comment, CRC_PASSED},
        {with_comment.substr(0, with_comment.size() - 4), inconsistent},
        {claims_one, inconsistent},
        {with_comment + std::string(3000, '\0'), CRC_PASSED},
    };
    for (const auto& [bytes, expected] : cases) {
        fixture::put_bytes(path, bytes);
        EXPECT_EQ(outcome(path), expected) << bytes.size();
    }
}
