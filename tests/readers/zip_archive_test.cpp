/*
 * Builds ZIP archives in a temporary directory, often patches their bytes, and checks what the
 * reader makes of names, structure and member data. Patches overwrite bytes and do not insert any,
 * so offsets found in the sound file stay valid in the altered copy. Small helpers turn a member
 * test into one line of text, either intact, the zero-based index of the first damaged member, or
 * the error message, and the tables of cases compare against that. Limits are tried at their exact
 * edge and just past it.
 */
#include "readers/zip_archive.h"

#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

using fixture::ZipMember;
using tavrel::NameRule;

TEST(ZipNames, CodePage437UpperHalfAndAsciiLowerHalf)
{
    // The literal is split because a hex escape takes as many hex digits as follow, and the b and
    // e of ber would be read into it.
    EXPECT_EQ(tavrel::decode_cp437("\x81" "ber"), "über");
    EXPECT_EQ(tavrel::decode_cp437("\x80\x9E\xB0\xC9\xE1\xEC\xFB\xFE\xFF"), "Ç₧░╔ß∞√■\u00A0");
    // The explicit length keeps the text after the NUL; built from the literal alone the string
    // would end after the a.
    EXPECT_EQ(tavrel::decode_cp437(std::string("a\0\x7F~", 4)), std::string("a\0\x7F~", 4));
}

TEST(ZipNames, LanguageFlagDecidesBetweenUtf8AndCodePage437)
{
    TempDir dir;
    const auto path = dir.path("names.zip");
    fixture::write_zip(path, {
        ZipMember("\x81" "ber.txt", "a").raw_name(),
        ZipMember("Grüße.txt", "b").utf8_name(),
        // A UTF-8 name beside a CP437 comment: libzip leaves bit 11 clear and
        // records the name again in a Unicode Path field.
        ZipMember("naïve.txt", "c").utf8_name().cp437_comment("\x81"),
        ZipMember("plain.txt", "d"),
    });
    const tavrel::ZipArchive zip(path);
    const auto& entries = zip.entries();
    ASSERT_EQ(entries.size(), 4u);

    EXPECT_EQ(entries[0].raw_name, "\x81" "ber.txt");
    EXPECT_FALSE(entries[0].utf8_flag);
    EXPECT_FALSE(entries[0].unicode_path);
    EXPECT_EQ(decoded_name(entries[0], NameRule::language_flag), "über.txt");

    EXPECT_TRUE(entries[1].utf8_flag);
    EXPECT_EQ(decoded_name(entries[1], NameRule::language_flag), "Grüße.txt");

    EXPECT_FALSE(entries[2].utf8_flag);
    EXPECT_EQ(entries[2].raw_name, "naïve.txt");
    ASSERT_TRUE(entries[2].unicode_path);
    // ï is the UTF-8 pair C3 AF, and CP437 shows those two bytes as ├ and ». The flag is clear, so
    // the language rule must read them that way; only the other rule looks at the Unicode Path
    // field.
    EXPECT_EQ(decoded_name(entries[2], NameRule::language_flag), "na├»ve.txt");
    EXPECT_EQ(decoded_name(entries[2], NameRule::unicode_path_first), "naïve.txt");

    EXPECT_EQ(decoded_name(entries[3], NameRule::unicode_path_first), "plain.txt");
    EXPECT_EQ(entries[3].uncompressed_size, 1u);
}

TEST(ZipNames, UnicodePathWithWrongChecksumIsIgnored)
{
    TempDir dir;
    const auto path = dir.path("crc.zip");
    fixture::write_zip(path, {ZipMember("naïve.txt", "c").utf8_name().cp437_comment("\x81")});
    // Field 0x7075, its size, version 1: the CRC that follows gets one bit flipped.
    const std::string head("\x75\x70\x0F\x00\x01", 5);
    std::string bytes = fixture::file_bytes(path);
    // The loop alters the field wherever it occurs, as a name may be recorded in more than one
    // header; the byte five past the match is the first of the CRC.
    for (auto at = bytes.find(head); at != std::string::npos; at = bytes.find(head, at + 1))
        bytes[at + 5] = static_cast<char>(bytes[at + 5] ^ 1);
    fixture::put_bytes(path, bytes);

    const tavrel::ZipArchive zip(path);
    EXPECT_FALSE(zip.entry(0).unicode_path);
    EXPECT_EQ(decoded_name(zip.entry(0), NameRule::unicode_path_first), "na├»ve.txt");
}

TEST(ZipNames, AFakeEndRecordInTheCommentIsPassedOver)
{
    TempDir dir;
    const auto path = dir.path("fake-end.zip");
    // An end record without a comment is 22 bytes, so the placeholder reserves just that much and
    // swapping it leaves the sizes already written true.
    const std::string placeholder(22, '#');
    fixture::write_zip(path, {ZipMember("\x81.txt", "a").raw_name(), ZipMember("b.txt", "b")}, &placeholder);
    // An end record claiming the same two entries, its directory at offset 0,
    // where a local header stands: the last signature in the file, so it is
    // the first candidate met when searching from the back.
    const std::string fake("PK\x05\x06\0\0\0\0\x02\0\x02\0\x5C\0\0\0\0\0\0\0\0\0", 22);
    fixture::patch_all(path, placeholder, fake);
    const tavrel::ZipArchive zip(path);
    ASSERT_EQ(zip.entries().size(), 2u);
    EXPECT_EQ(decoded_name(zip.entry(0), NameRule::language_flag), "ü.txt");
}

TEST(ZipArchive, NotAZipFails)
{
    TempDir dir;
    for (const std::string& bytes : {std::string("just some text, not an archive"), std::string()}) {
        const auto path = dir.write("fake.zip", bytes);
        try {
            tavrel::ZipArchive zip(path);
            FAIL() << "opened " << bytes.size() << " bytes";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Not a zip archive");
        }
    }
}

TEST(ZipArchive, FifosAndFoldersAreRefusedWithAClearMessage)
{
    TempDir dir;
    const auto fifo = dir.path("pipe.zip");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Braces make this a temporary; parentheses would declare a variable named fifo. The FIFO has
    // no writer, so the refusal must come without waiting for one.
    EXPECT_THROW(tavrel::ZipArchive{fifo}, std::runtime_error);
    const auto folder = dir.path("folder.zip");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    try {
        tavrel::ZipArchive zip(folder);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), folder + ": Is a directory");
    }
}

TEST(ZipArchive, FindAndReadEntryKeepWorking)
{
    TempDir dir;
    const auto path = dir.path("parts.zip");
    fixture::write_zip(path, {ZipMember("xl/workbook.xml", std::string(5000, 'w')),
                              ZipMember("[Content_Types].xml", "<Types/>")});
    const tavrel::ZipArchive zip(path);
    const auto index = zip.find("[Content_Types].xml");
    ASSERT_TRUE(index);
    EXPECT_EQ(zip.read_entry(*index, 100), "<Types/>");
    EXPECT_FALSE(zip.find("missing.xml"));
    // The second argument bounds the size: the member has 5000 bytes, so 4999 must throw instead
    // of returning a shortened text.
    EXPECT_THROW(zip.read_entry(*zip.find("xl/workbook.xml"), 4999), std::runtime_error);
}

namespace {

// Five members whose payloads are unique in the file, so that damage can be
// put exactly into one member's data.
std::vector<ZipMember> five_members()
{
    std::vector<ZipMember> members;
    for (int i = 1; i <= 5; ++i) {
        ZipMember member("member" + std::to_string(i) + ".txt",
                         "payload of member " + std::to_string(i) + " " + std::string(300, 'x'));
        member.stored = i % 2 == 0;  // 2 and 4 stored, the rest deflated
        members.push_back(member);
    }
    // These lines override the second member from the loop, which leaves member 4 as the only
    // stored one; its payload is therefore the one the damage test can find as plain text in the
    // file.
    members[1].name = "b\x81" "d.txt";  // a CP437 name
    members[1].name_encoding = ZIP_FL_ENC_RAW;
    members[1].stored = false;          // damage inside deflated data too
    members[1].content = std::string(4000, 'z') + "second";
    return members;
}

}  // namespace

TEST(ZipCrcTest, NamesTheFirstDamagedMemberInDirectoryOrder)
{
    TempDir dir;
    const auto path = dir.path("damaged.zip");
    fixture::write_zip(path, five_members());
    EXPECT_EQ(tavrel::ZipArchive(path).first_damaged_member(), std::nullopt);

    std::string bytes = fixture::file_bytes(path);
    const auto fourth = bytes.find("payload of member 4");
    ASSERT_NE(fourth, std::string::npos);
    bytes[fourth] = 'P';
    fixture::put_bytes(path, bytes);
    EXPECT_EQ(tavrel::ZipArchive(path).first_damaged_member(), 3u);

    // The deflated second member: a byte inside its compressed data, which
    // starts after the local header, the name and the extra field.
    const auto local = bytes.find("PK\x03\x04", bytes.find("PK\x03\x04") + 1);
    ASSERT_NE(local, std::string::npos);
    // A local header has 30 fixed bytes, with the name length at 26 and the extra length at 28.
    // Both are 16-bit, but the low byte is enough for lengths below 256.
    const auto data = local + 30 + static_cast<unsigned char>(bytes[local + 26]) +
                      static_cast<unsigned char>(bytes[local + 28]);
    bytes[data + 2] = static_cast<char>(bytes[data + 2] ^ 0x55);
    fixture::put_bytes(path, bytes);
    // Member 4 is still damaged in these bytes, so index 1 shows that the lower index wins.
    EXPECT_EQ(tavrel::ZipArchive(path).first_damaged_member(), 1u);
}

namespace {

// Success, damage and failure share one string, so a case can expect any of them; the index counts
// from zero.
std::string crc_test_failure(const std::string& path)
{
    try {
        const auto damaged = tavrel::ZipArchive(path).first_damaged_member();
        return damaged ? "damaged " + std::to_string(*damaged) : "intact";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

}  // namespace

TEST(ZipCrcTest, UnreadableMembersFailWithLibzipsMessage)
{
    TempDir dir;
    const auto method = dir.path("method.zip");
    fixture::write_zip(method, {ZipMember("a.txt", "aaaa").store(), ZipMember("b.txt", "b")});
    // Method 0 (stored) becomes 97, which libzip does not know, in both headers.
    std::string bytes = fixture::file_bytes(method);
    // The method stands 8 bytes into the local header and 10 into the central one. Both must
    // change alike, as a mismatch between them is reported as damage, not as an unsupported
    // method.
    bytes[std::string_view(bytes).find("PK\x03\x04") + 8] = 97;
    bytes[std::string_view(bytes).find("PK\x01\x02") + 10] = 97;
    fixture::put_bytes(method, bytes);
    EXPECT_EQ(crc_test_failure(method), "Compression method not supported");

    const auto encrypted = dir.path("secret.zip");
    fixture::write_zip(encrypted, {ZipMember("open.txt", "o"), ZipMember("secret.txt", "s").encrypt("pw")});
    EXPECT_EQ(crc_test_failure(encrypted), "No password provided");
}

namespace {

// Writes the low width bytes of value, lowest first, over what is there: 0x0001 with width 2 gives
// 01 00. The caller makes sure that at plus width stays within the string.
void put_le(std::string& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Where the second member's two headers stand in a libzip archive.
struct SecondMember {
    std::size_t local;
    std::size_t central;
    std::size_t placeholder;  // its central-only extra field, id and size first
};

SecondMember second_member(const std::string& bytes)
{
    const auto local = bytes.find("PK\x03\x04", bytes.find("PK\x03\x04") + 1);
    const auto central = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 1);
    const auto placeholder = bytes.find("\xFE\xCA\x08\x00", central);
    if (local == std::string::npos || central == std::string::npos || placeholder == std::string::npos)
        throw std::runtime_error("fixture layout not found");
    return {local, central, placeholder};
}

// The second member's local header offset moved into a ZIP64 extended
// information field, as writers do for offsets from 4 GiB on.
void zip64_offset(std::string& bytes, const SecondMember& at, std::uint64_t offset)
{
    // The offset 0xFFFFFFFF sends the reader to the field with id 1. Only this value is moved
    // there, so the field holds just the 8-byte offset, and the placeholder's size of 8 is already
    // right.
    put_le(bytes, at.central + 42, 0xFFFFFFFF, 4);
    put_le(bytes, at.placeholder, 0x0001, 2);
    // All 64 bits count: 0x100000000 plus the true offset, cut to 32 bits, would lead back to the
    // right header, and the case that uses it expects damage.
    put_le(bytes, at.placeholder + 4, offset, 8);
}

}  // namespace

TEST(ZipCrcTest, LocalHeadersMustStandWhereTheDirectorySaysUnderTheSameName)
{
    struct Case {
        const char* what;
        void (*patch)(std::string& bytes, const SecondMember& at);
        const char* outcome;
    };
    // The patches touch the second member only, so damage is reported as index 1. In its local
    // header the method is at 8, the CRC at 14, the compressed size at 18, the uncompressed size
    // at 22 and the name at 30; in the central header the method is at 10 and the local offset at
    // 42.
    const Case cases[] = {
        {"sound", [](std::string&, const SecondMember&) {}, "intact"},
        {"local name byte flipped",
         [](std::string& b, const SecondMember& at) { b[at.local + 30 + 2] ^= 0x20; }, "damaged 1"},
        {"local signature broken", [](std::string& b, const SecondMember& at) { b[at.local + 3] = 5; }, "damaged 1"},
        // The data still reads, but the header no longer says what the
        // directory says.
        {"local uncompressed size changed",
         [](std::string& b, const SecondMember& at) { b[at.local + 22 + 3] ^= 0x5A; }, "damaged 1"},
        {"local compressed size changed",
         [](std::string& b, const SecondMember& at) { b[at.local + 18 + 2] ^= 0x01; }, "damaged 1"},
        {"local CRC changed", [](std::string& b, const SecondMember& at) { b[at.local + 14] ^= 0x01; }, "damaged 1"},
        // A method number no decoder knows, in one of the two headers only:
        // damage, not a member to leave untested.
        {"central method changed", [](std::string& b, const SecondMember& at) { b[at.central + 10] = 72; },
         "damaged 1"},
        {"local method changed", [](std::string& b, const SecondMember& at) { b[at.local + 8] = 12; }, "damaged 1"},
        // With a data descriptor announced, zero fields are the writer's right.
        {"data descriptor announced, fields zeroed",
         [](std::string& b, const SecondMember& at) {
             // Bit 3 of the flags at offset 6 announces that CRC and sizes follow the data.
             b[at.local + 6] |= 0x08;
             put_le(b, at.local + 14, 0, 4);
             put_le(b, at.local + 18, 0, 4);
             put_le(b, at.local + 22, 0, 4);
         },
         "intact"},
        {"offset past the end",
         [](std::string& b, const SecondMember& at) { put_le(b, at.central + 42, b.size() + 1000, 4); }, "damaged 1"},
        {"offset at the first member's header",
         [](std::string& b, const SecondMember& at) { put_le(b, at.central + 42, 0, 4); }, "damaged 1"},
        {"offset in a ZIP64 field",
         [](std::string& b, const SecondMember& at) { zip64_offset(b, at, at.local); }, "intact"},
        {"ZIP64 offset past 4 GiB",
         [](std::string& b, const SecondMember& at) { zip64_offset(b, at, 0x100000000 + at.local); }, "damaged 1"},
        // An offset no file position can reach is a header outside the file.
        {"ZIP64 offset near the top of the range",
         [](std::string& b, const SecondMember& at) { zip64_offset(b, at, 0xFFFFFFFFFFFFFFF0); }, "damaged 1"},
    };
    TempDir dir;
    const auto path = dir.path("local.zip");
    // The extra field under id 0xCAFE reserves eight bytes in the second central header, which the
    // ZIP64 cases turn into an offset field without moving anything.
    fixture::write_zip(path, {ZipMember("readme.txt", std::string(3000, 'r')),
                              ZipMember("data.csv", "a,b\n1,2\n").central_extra(0xCAFE, std::string(8, '\0')),
                              ZipMember("last.txt", "end").store()});
    const std::string sound = fixture::file_bytes(path);
    const SecondMember at = second_member(sound);
    for (const Case& c : cases) {
        // Each case patches a fresh copy, so changes do not add up and the positions found in the
        // sound file hold throughout.
        std::string bytes = sound;
        c.patch(bytes, at);
        fixture::put_bytes(path, bytes);
        EXPECT_EQ(crc_test_failure(path), c.outcome) << c.what;
    }
}

namespace {

std::string methods_zip() { return std::string(TAVREL_TEST_DATA) + "/zip/methods.zip"; }

// Runs the test of members and puts its result on one line: the first damaged index or intact,
// then the untested indexes, as in "intact untested 1". std::exception is caught here, so any
// standard exception shows up as its message.
std::string member_test(const std::string& path, const tavrel::ExpansionBudget& budget = {})
{
    try {
        const auto test = tavrel::ZipArchive(path).test_members(budget);
        std::string out = test.first_damaged ? "damaged " + std::to_string(*test.first_damaged) : "intact";
        for (const auto index : test.untested)
            out += " untested " + std::to_string(index);
        return out;
    } catch (const std::exception& error) {
        return error.what();
    }
}

}  // namespace

TEST(ZipMemberTest, EveryMethodInfoZipOrPythonReadsIsDecodedAndChecked)
{
    // methods.zip (made by tests/data/zip/make_methods.py): stored, deflate,
    // bzip2, LZMA, zstd and xz members, each compressed by its own library.
    const std::string sound = fixture::file_bytes(methods_zip());
    const tavrel::ZipArchive zip(methods_zip());
    const std::vector<std::pair<const char*, std::uint16_t>> expected = {
        {"stored.txt", 0}, {"deflate.txt", 8}, {"bzip2.txt", 12}, {"lzma.txt", 14}, {"zstd.txt", 93}, {"xz.txt", 95}};
    ASSERT_EQ(zip.entries().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(zip.entry(i).raw_name, expected[i].first);
        EXPECT_EQ(zip.entry(i).method, expected[i].second);
    }
    EXPECT_EQ(member_test(methods_zip()), "intact");

    // One byte in the middle of each member's compressed data.
    TempDir dir;
    const auto path = dir.path("damaged.zip");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string bytes = sound;
        const auto& entry = zip.entry(i);
        // Half the compressed size past the start of the data lands well inside the member, away
        // from its headers. Offsets come from the sound archive and hold for the copy, as only one
        // byte's value changes.
        const auto at = fixture::data_start(bytes, entry.local_offset) + entry.compressed_size / 2;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
        fixture::put_bytes(path, bytes);
        EXPECT_EQ(member_test(path), "damaged " + std::to_string(i)) << expected[i].first;
    }
}

TEST(ZipMemberTest, MethodsNoLibraryDecodesAreLeftUntestedNotDamaged)
{
    const std::string data = std::string(TAVREL_TEST_DATA) + "/zip/";
    // An undecodable member does not spoil the verdict: member 1 is listed as untested while the
    // rest is intact.
    EXPECT_EQ(member_test(data + "implode.zip"), "intact untested 1");
    EXPECT_EQ(member_test(data + "deflate64.zip"), "intact untested 0");
    EXPECT_EQ(tavrel::zip_method_name(6), "Implode");
    EXPECT_EQ(tavrel::zip_method_name(9), "Deflate64");
    EXPECT_EQ(tavrel::zip_method_name(77), "method 77");
    // The older question, the first damaged member, still refuses to answer
    // for an archive it could not test throughout.
    EXPECT_EQ(crc_test_failure(data + "implode.zip"), "Compression method not supported");
}

TEST(ZipMemberTest, OverlappingMembersAreRefusedBeforeAnyIsInflated)
{
    TempDir dir;
    const auto path = dir.path("overlap.zip");
    fixture::write_zip(path, {ZipMember("first.txt", std::string(4000, 'f')).store(),
                              ZipMember("second.txt", std::string(3000, 's')).store()});
    const std::string sound = fixture::file_bytes(path);
    const auto second_local = sound.find("PK\x03\x04", 1);
    const auto first_central = sound.find("PK\x01\x02");
    const auto second_central = sound.find("PK\x01\x02", first_central + 1);
    // Grows a member's compressed size in both its headers, so that its data
    // reaches over what follows; its CRC no longer fits, which the member
    // test would find first if it inflated before looking at the layout.
    const auto grow = [&](std::size_t local, std::size_t central, std::uint32_t size) {
        std::string bytes = sound;
        fixture::put_little_endian(bytes, local + 18, size, 4);
        fixture::put_little_endian(bytes, central + 20, size, 4);
        return bytes;
    };
    std::string one;
    fixture::write_zip(dir.path("one.zip"), {ZipMember("a", std::string(100000, '\0'))});
    one = fixture::file_bytes(dir.path("one.zip"));
    // Growing the first member from 4000 to 4100 bytes runs over the second local header, and
    // growing the second from 3000 to 3100 reaches the directory behind it. In the last case the
    // overlapping entries carry the same name, so the message gives it twice.
    const std::pair<std::string, std::string> cases[] = {
        {sound, "intact"},
        {grow(0, first_central, 4100),
         "Overlapping ZIP members: first.txt and second.txt share bytes (an overlapped-member ZIP bomb)"},
        {grow(second_local, second_central, 3100), "Overlapping ZIP members: second.txt runs into the central directory"},
        {fixture::overlapped_copies(one, 3, 100000),
         "Overlapping ZIP members: a and a share bytes (an overlapped-member ZIP bomb)"},
    };
    for (const auto& [bytes, expected] : cases) {
        fixture::put_bytes(path, bytes);
        EXPECT_EQ(member_test(path), expected);
    }
}

TEST(ZipArchive, DiskNumbersDoNotStopTheDirectory)
{
    // Some writers put odd disk numbers into single-file archives; Info-ZIP
    // ignores them and so does this reader, where libzip refuses the file.
    TempDir dir;
    const auto path = dir.path("disks.zip");
    fixture::write_zip(path, {ZipMember("a.txt", "alpha"), ZipMember("b.txt", std::string(2000, 'b'))});
    std::string bytes = fixture::file_bytes(path);
    const auto end = bytes.rfind("PK\x05\x06");
    // Offsets 4 and 6 of the end record hold the number of this disk and that of the disk where
    // the directory starts; offset 34 of a central header holds the member's start disk.
    fixture::put_little_endian(bytes, end + 4, 1, 2);
    fixture::put_little_endian(bytes, end + 6, 1, 2);
    for (auto at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 1))
        fixture::put_little_endian(bytes, at + 34, 1, 2);
    fixture::put_bytes(path, bytes);
    int error = 0;
    // libzip is asked first to prove that the patched file really carries what it refuses; the
    // handle is discarded only if it opened after all.
    zip_t* libzip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_EQ(libzip, nullptr);
    EXPECT_EQ(error, ZIP_ER_MULTIDISK);
    if (libzip)
        zip_discard(libzip);

    const tavrel::ZipArchive zip(path);
    ASSERT_EQ(zip.entries().size(), 2u);
    EXPECT_EQ(zip.entry(1).raw_name, "b.txt");
    EXPECT_EQ(zip.entry(1).uncompressed_size, 2000u);
    EXPECT_EQ(member_test(path), "intact");
}

TEST(ZipArchive, MemberLimitJustOverAndUnder)
{
    TempDir dir;
    const auto path = dir.path("five.zip");
    std::vector<ZipMember> members;
    for (int i = 0; i < 5; ++i)
        members.push_back(ZipMember("m" + std::to_string(i), "x"));
    fixture::write_zip(path, members);
    // Exactly as many members as the limit is allowed; one more is refused by the constructor.
    EXPECT_EQ(tavrel::ZipArchive(path, 5).entries().size(), 5u);
    try {
        tavrel::ZipArchive zip(path, 4);
        FAIL() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ZIP archive lists more than 4 members");
    }
    EXPECT_EQ(tavrel::MAX_ZIP_MEMBERS, 1'000'000u);
}

TEST(ZipMemberTest, ExpansionBudgetStopsJustOverItsBoundsAndNotUnder)
{
    TempDir dir;
    const auto path = dir.path("zeros.zip");
    const std::uint64_t produced = 3u << 20;
    fixture::write_zip(path, {ZipMember("zeros.bin", std::string(produced, '\0'))});
    const std::uint64_t compressed = fixture::file_bytes(path).size();
    // Here produced is the member's own size and compressed the whole file, headers included.
    // Rounded up, a file of 3200 bytes would give 984, since 984 times 3200 covers 3145728 and 983
    // times 3200 falls 128 short.
    const std::uint64_t ratio = (produced + compressed - 1) / compressed;
    ASSERT_GT(ratio, 100u);
    struct Case {
        std::uint64_t min_bytes;
        std::uint64_t ratio;
        bool stops;
    };
    // Only the first case exceeds both bounds; staying within either one is enough to go on.
    const Case cases[] = {
        {produced - 1, ratio - 1, true},
        {produced, ratio - 1, false},
        {produced - 1, ratio, false},
        {produced, ratio, false},
    };
    for (const Case& c : cases) {
        const tavrel::ExpansionBudget budget{c.min_bytes, c.ratio};
        EXPECT_EQ(member_test(path, budget), c.stops ? budget.message() : "intact") << c.min_bytes << " " << c.ratio;
    }
}

TEST(ZipMemberTest, ProgressCountsMembersDoneOfTotal)
{
    TempDir dir;
    const auto path = dir.path("three.zip");
    fixture::write_zip(path, {ZipMember("a", "1"), ZipMember("b", "2"), ZipMember("c", "3")});
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    // Progress starts with 0 of 3 before a member is done and ends with the total, so three
    // members give four calls.
    tavrel::ZipArchive(path).test_members({}, [&](std::uint64_t done, std::uint64_t total) {
        seen.emplace_back(done, total);
    });
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}
