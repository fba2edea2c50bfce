/*
 * Runs the integrity check on ZIP files and compares its status and message through outcome.
 * Archives are written by the fixtures and then damaged in payload, local header, directory or end
 * record, or are read ready-made from the test data. Damage makes the archive corrupt, and where
 * it can be tied to a member the message names the first bad one. A member whose compression
 * method is not supported leaves the status healthy and goes into a separate Scan:Warning entry.
 */
#include "integrity/integrity.h"

#include "support/temp_dir.h"
#include "support/scan_outcome.h"
#include "support/zip_fixtures.h"

#include <gtest/gtest.h>

using fixture::ZipMember;

namespace {

// Flips one bit in the first byte of the payload's first occurrence, so "data" becomes "Data" and
// the CRC no longer matches. The payload must lie uncompressed in the file to be found. ASSERT_NE
// leaves only this function, not the calling test.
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
    // Stored, the payloads stay readable for damage to find.
    for (int i = 1; i <= 5; ++i)
        members.push_back(ZipMember("m" + std::to_string(i), "data of member " + std::to_string(i)).store());
    // Only the name changes; the payload still says member 2, which the damage below searches for.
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
    // Without a comment the end record is 22 bytes, so cutting 30 takes it away whole, plus the
    // last 8 bytes of the directory.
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
    // Starting one past the first directory header's position finds the second one, which belongs
    // to data.csv.
    const auto central = sound.find("PK\x01\x02", sound.find("PK\x01\x02") + 1);
    ASSERT_NE(central, std::string::npos);

    std::string renamed = sound;
    renamed[second + 2] = '.';  // "da.a.csv" in the local header only
    std::string moved = sound;
    // The offset field occupies bytes 42 to 45, little-endian, so 7F in its third byte adds about
    // 8 MB.
    moved[central + 44] = '\x7F';  // the directory's local header offset far beyond the end

    for (const std::string& bytes : {renamed, moved}) {
        fixture::put_bytes(path, bytes);
        EXPECT_EQ(outcome(path), std::make_pair(std::string("CORRUPT ❌"), std::string("First bad file: data.csv")));
    }
    // The unaltered bytes pass at the same path, which ties both failures to the edits.
    fixture::put_bytes(path, sound);
    EXPECT_EQ(outcome(path).first, "HEALTHY ✅");
}

namespace {

std::string warning_of(const std::string& path)
{
    const auto report = tavrel::run_integrity_engine(path);
    // find gives a null pointer when the entry is absent, which becomes the text "none".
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
    // kernel appears twice because the copied records share one name.
    EXPECT_EQ(outcome(bomb), std::make_pair(std::string("CORRUPT ❌"),
                                            std::string("Overlapping ZIP members: kernel and kernel share bytes "
                                                        "(an overlapped-member ZIP bomb)")));
}
