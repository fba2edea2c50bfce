/*
 * Checks how strongly a report vouches for a file: one row names the proof that ran, another says
 * how much of the file it reached. Helpers make sound files or read stored ones, damage copies by
 * a byte and pass the path to the engine, whose rows are compared as whole strings. Damage that
 * goes unseen matters as much as damage that is caught, since the stated level must then allow for
 * it. Other tests call the evidence functions without any file, to read levels back and to print
 * shares.
 */
#include "core/evidence_level.h"
#include "formats/evidence.h"
#include "integrity/integrity.h"
#include "support/image_fixtures.h"
#include "support/ooxml_fixture.h"
#include "support/pdf_fixture.h"
#include "support/tar_fixtures.h"
#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <QCryptographicHash>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// TAVREL_TEST_DATA has to expand to a string literal, because the compiler joins it to "/media/"
// before the string is built.
const std::string MEDIA = TAVREL_TEST_DATA "/media/";

// One case's expectation: verdict, proof and extent. They are kept together because a level is
// only right for a given verdict; the corrupt cases in the big table expect neither evidence nor
// coverage.
struct Proof {
    std::string status;
    std::string evidence;  // "none" when the report has no such row
    std::string coverage;
};

// Turns an absent row into the word "none", so a case can demand that a row is not there with the
// same comparison it uses for one that is. The value is returned as a copy and outlives the
// report.
std::string row(const tavrel::TagMap& report, std::string_view key)
{
    const std::string* value = report.find(key);
    return value ? *value : "none";
}

Proof proof_of(const std::string& path)
{
    const tavrel::TagMap report = tavrel::run_integrity_engine(path);
    return {row(report, "Scan:Status"), row(report, "Scan:Evidence"), row(report, "Scan:Coverage")};
}

// Reads in binary mode so that no line ending is translated, which would move the offsets the
// tests flip. A file that cannot be opened gives an empty string.
std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Encodes a 64 by 48 picture and writes it out. The size is passed along with the pointer because
// image data contains zero bytes, at which a plain C string would end.
std::string qt_image(const TempDir& dir, const std::string& name, const char* format)
{
    const QByteArray bytes = image_fixtures::encoded(image_fixtures::picture(64, 48), format);
    return dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A copy with one byte flipped `from_end` bytes before the end (or at
// `at` from the start when from_end is false).
std::string flipped(const TempDir& dir, const std::string& name, std::string bytes, std::size_t at)
{
    // XOR with a value other than zero changes the byte whatever it held, so the copy is sure to
    // differ. The index counts from the start and must be below the size; callers aiming near the
    // end subtract from the size themselves.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return dir.write(name, bytes);
}

// Each record is "cell,", its number and a newline; the bad one starts with 0xC0, which no UTF-8
// text contains. The default bad_record is an index the loop never reaches, so nothing is damaged.
// With 1000 records and number 500 bad, the size is 70 + 720 + 8100 - 2 = 8888 bytes, and the
// first 202 records take 70 + 720 + 918 = 1708. The expected estimate follows from these: 202 *
// 8888 / 1708 is about 1051.
std::string csv_of(std::size_t records, std::size_t bad_record = SIZE_MAX)
{
    std::string text;
    for (std::size_t i = 0; i < records; ++i)
        text += (i == bad_record ? "\xC0\xAF," : "cell,") + std::to_string(i) + "\n";
    return text;
}

}  // namespace

// The level each family reaches on sound files, and on damaged copies that
// only a stronger proof would catch: where the file still passes, its level
// must not claim that proof.
TEST(Evidence, EachFamilyClaimsNoMoreThanRan)
{
    TempDir dir;
    const std::string png = qt_image(dir, "a.png", "png");
    const std::string bmp = qt_image(dir, "a.bmp", "bmp");
    const std::string tiff = qt_image(dir, "a.tiff", "tiff");
    // Compression decides the level a TIFF can reach. LZW data has to decode, so damage can show
    // there, while the TIFF written through Qt is expected to hold plain pixels and to claim
    // structure only.
    image_fixtures::TiffLayout lzw;
    lzw.lzw = true;
    const QByteArray lzw_tiff = image_fixtures::tiff_written(lzw);
    const std::string wav = bytes_of(MEDIA + "tone.wav");
    const std::string ogg = bytes_of(MEDIA + "tone.ogg");
    // STREAMINFO's MD5 (bytes 26 to 41) zeroed: the encoder left it out.
    std::string flac_without_md5 = bytes_of(MEDIA + "tone.flac");
    // The offset is the 4-byte "fLaC" marker, a 4-byte block header and the 18 bytes of STREAMINFO
    // before the digest: 4 + 4 + 18 = 26. Sixteen zeros replace sixteen bytes, so the frames stay
    // where they were.
    flac_without_md5.replace(26, 16, std::string(16, '\0'));
    // Half as long again as the 100,000 characters that are read, so the bad bytes appended in the
    // table lie well past the part decoded.
    const std::string text_bytes(150000, 'a');
    const std::string zip = dir.path("a.zip");
    // The contents are 12 and 5000 bytes long, which gives the 5,012 bytes in the expected
    // coverage.
    fixture::write_zip(zip, {{"one.txt", "first member"}, {"two.txt", std::string(5000, 'z')}});
    const std::string plain_tar = dir.path("a.tar");
    // The tar archives differ mainly in their outer filter. What can be proved about the members
    // comes from that filter, as tar itself has a checksum for headers but none for data.
    fixture::write_tar(plain_tar, {{"one.txt", "first"}, {"two.txt", "second"}});
    const std::string gzip_tar = dir.path("a.tgz");
    fixture::write_tar(gzip_tar, {{"one.txt", "first"}}, fixture::TarFilter::gzip);
    const std::string xz_tar = dir.path("a.tar.xz");
    fixture::write_tar(xz_tar, {{"one.txt", "first"}}, fixture::TarFilter::xz);
    // libarchive's zstd writer leaves the frame's checksum out.
    const std::string zstd_tar = dir.path("a.tar.zst.tar");
    fixture::write_tar(zstd_tar, {{"one.txt", "first"}}, fixture::TarFilter::zstd);
    const std::string bzip2_tar = dir.path("a.tar.bz2");
    fixture::write_tar(bzip2_tar, {{"one.txt", "first"}}, fixture::TarFilter::bzip2);

    struct Case {
        std::string path;
        Proof expected;
    };
    // Sound files and their damaged copies stand next to each other, so a change of level can be
    // read against what it would have caught. Shares are cut, not rounded: 100,000 of 150,002
    // bytes is 66.67% and prints as 66.6%. "short\r\ntext\n" has 12 bytes but 11 characters,
    // because CR LF counts as one.
    const Case cases[] = {
        {png, {"HEALTHY ✅", "Checksums verified: CRC-32 of every chunk and the zlib checksum of the pixel data (PNG)", "none"}},
        // A flipped byte in a PNG's pixel data fails its CRC.
        {flipped(dir, "b.png", bytes_of(png), bytes_of(png).size() / 2), {"CORRUPT ❌", "none", "none"}},
        {qt_image(dir, "a.jpg", "jpg"), {"HEALTHY ✅", "Fully decoded, no checksum: every scan decoded strictly; JPEG stores no checksum", "none"}},
        {bmp, {"HEALTHY ✅", "Structure only: the pixels are stored uncompressed and carry no redundancy, so damage to them cannot be seen (BMP)", "none"}},
        // Flipped pixels read back as other pixels.
        {flipped(dir, "b.bmp", bytes_of(bmp), bytes_of(bmp).size() - 100),
         {"HEALTHY ✅", "Structure only: the pixels are stored uncompressed and carry no redundancy, so damage to them cannot be seen (BMP)", "none"}},
        {dir.write("lzw.tiff", std::string_view(lzw_tiff.constData(), static_cast<std::size_t>(lzw_tiff.size()))),
         {"HEALTHY ✅", "Fully decoded, no checksum: every strip or tile decoded strictly; TIFF stores no checksum", "none"}},
        {flipped(dir, "b.tiff", bytes_of(tiff), 200),
         {"HEALTHY ✅", "Structure only: the pixels are stored uncompressed and carry no redundancy, so damage to them cannot be seen (TIFF)", "none"}},
        {MEDIA + "tone.flac", {"HEALTHY ✅", "Checksums verified: CRC-16 of every FLAC frame; MD5 of the decoded FLAC samples matches the one stored", "0.5 of 0.5 seconds decoded (100%), 7 frames"}},
        // Without the MD5 the frames' own CRCs still guard every sample.
        {dir.write("no_md5.flac", flac_without_md5), {"HEALTHY ✅", "Checksums verified: CRC-16 of every FLAC frame", "0.5 of 0.5 seconds decoded (100%), 7 frames"}},
        {flipped(dir, "b.flac", flac_without_md5, flac_without_md5.size() - 200), {"CORRUPT ❌", "none", "none"}},
        {MEDIA + "tone.ogg", {"HEALTHY ✅", "Checksums verified: CRC-32 of every Ogg page", "1.0 of 1.0 seconds decoded (100%), 32 frames"}},
        {flipped(dir, "b.ogg", ogg, ogg.size() / 2), {"CORRUPT ❌", "none", "none"}},
        {MEDIA + "film.mp4", {"HEALTHY ✅", "Fully decoded, no checksum: every frame decoded without an error; the streams store no checksum", "1.0 of 1.0 seconds decoded (100%), 40 frames"}},
        {MEDIA + "tone.wav", {"HEALTHY ✅", "Structure only: PCM samples and raw pixels carry no redundancy, so damage to them cannot be seen", "0.2 of 0.2 seconds decoded (100%), 1 frame"}},
        // Flipped samples are other samples: the level stays where it was.
        {flipped(dir, "b.wav", wav, wav.size() - 50), {"HEALTHY ✅", "Structure only: PCM samples and raw pixels carry no redundancy, so damage to them cannot be seen", "0.2 of 0.2 seconds decoded (100%), 1 frame"}},
        {zip, {"HEALTHY ✅", "Checksums verified: CRC-32 of every member", "2 of 2 members tested (100%), 5,012 bytes of content"}},
        {ooxml_fixture::write_zip(dir.path("book.xlsx"), ooxml_fixture::workbook_package({{"Data"}})),
         {"HEALTHY ✅", "Checksums verified: CRC-32 of every part", "5 of 5 parts tested (100%), 1,350 bytes of content"}},
        {zstd_tar, {"HEALTHY ✅", "Fully decoded, no checksum: the zstd stream decompressed; it stores no checksum", "1 of 1 members read (100%)"}},
        {plain_tar, {"HEALTHY ✅", "Structure only: every member header and its checksum read; member data carries no checksum", "2 of 2 members read (100%)"}},
        {gzip_tar, {"HEALTHY ✅", "Checksums verified: CRC-32 of the whole gzip stream", "1 of 1 members read (100%)"}},
        {bzip2_tar, {"HEALTHY ✅", "Checksums verified: CRC-32 of every bzip2 block and of the stream", "1 of 1 members read (100%)"}},
        {xz_tar, {"HEALTHY ✅", "Checksums verified: CRC-64 of the xz stream", "1 of 1 members read (100%)"}},
        {dir.write("a.csv", csv_of(10)), {"HEALTHY ✅", "Fully parsed, no checksum: every record is strict UTF-8 and well-formed CSV; CSV stores no checksum", "10 of 10 records read (100%)"}},
        // A fault past the records read passes unseen, so the level says
        // that only the start was read.
        {dir.write("b.csv", csv_of(1000, 500)), {"HEALTHY ✅", "Partly read: the first 202 of about 1,051 records", "about 1,708 of 8,888 bytes read (19.2%)"}},
        {dir.write("a.txt", "short\r\ntext\n"), {"HEALTHY ✅", "Fully parsed, no checksum: every character is strict UTF-8; text stores no checksum", "12 of 12 bytes read (100%), 11 characters"}},
        {dir.write("b.txt", text_bytes + "\xC0\xAF"), {"HEALTHY ✅", "Partly read: the first 100,000 characters are strict UTF-8; the rest was not read", "100,000 of 150,002 bytes read (66.6%)"}},
        {dir.write("a.json", "{\"a\": [1, 2]}"), {"HEALTHY ✅", "Fully parsed, no checksum: the whole text parsed as JSON; JSON stores no checksum", "13 of 13 bytes parsed (100%)"}},
        {dir.write("a.toml", "a = 1\n"), {"HEALTHY ✅", "Fully parsed, no checksum: the whole text parsed as TOML; TOML stores no checksum", "6 of 6 bytes parsed (100%)"}},
        {dir.write("a.pdf", pdf_fixture::one_page("x")), {"HEALTHY ✅", "Fully parsed, no checksum: every object read, every stream decoded and every page's text extracted; PDF stores no checksum", "1 of 1 pages read (100%)"}},
        {TAVREL_TEST_DATA "/pdf/user_password.pdf", {"ENCRYPTED 🔒", "Structure only: the headers were read; the encrypted content was not", "none"}},
        {dir.write("Makefile", "all:\n"), {"UNSUPPORTED FORMAT 🔍", "Not examined: no check reads this format; only its size was read", "none"}},
        {dir.write("empty.json", ""), {"CORRUPT / EMPTY FILE ❌", "none", "none"}},
    };
    // The fixtures were all written while the array was being filled, so this loop only scans. A
    // wrong row is reported with its path and the remaining cases still run.
    for (const Case& c : cases) {
        const Proof got = proof_of(c.path);
        EXPECT_EQ(got.status, c.expected.status) << c.path;
        EXPECT_EQ(got.evidence, c.expected.evidence) << c.path;
        EXPECT_EQ(got.coverage, c.expected.coverage) << c.path;
    }
}

TEST(Evidence, RowsFollowTheAnalysisAndComeBeforeAWarning)
{
    TempDir dir;
    const tavrel::TagMap report = tavrel::run_integrity_engine(dir.write("a.csv", csv_of(3)));
    std::vector<std::string> keys;
    for (const auto& entry : report)
        keys.push_back(entry.first);
    // Three records are read to the end, and coverage is reported even so. The full list of keys
    // is compared, so an extra row or a changed order fails.
    EXPECT_EQ(keys, (std::vector<std::string>{"System:Readability", "System:File Size Validation", "Scan:Status",
                                              "Analysis:Structure Matrix", "Scan:Evidence", "Scan:Coverage"}));
}

TEST(Evidence, TheLevelIsReadBackFromTheRow)
{
    using tavrel::EvidenceLevel;
    // Every level named here goes through text and back, the level none included, so its row must
    // be read as a level and not as the absence of one.
    for (const EvidenceLevel level : {EvidenceLevel::checksums, EvidenceLevel::decoded, EvidenceLevel::parsed,
                                      EvidenceLevel::structure, EvidenceLevel::partial, EvidenceLevel::none}) {
        tavrel::TagMap report;
        tavrel::write_evidence(tavrel::evidence(level, "some detail"), report);
        EXPECT_EQ(tavrel::evidence_level(report), level) << tavrel::evidence_level_name(level);
        EXPECT_FALSE(tavrel::evidence_level_explanation(level).empty());
    }
    // The level's name must match in full, with or without a detail after it. "Structure onlyish:
    // no" begins with a valid name and "Checksums" is only the start of one; both must give no
    // level.
    const std::pair<std::string, std::optional<EvidenceLevel>> rows[] = {
        {"Structure only", EvidenceLevel::structure},
        {"Structure onlyish: no", std::nullopt},
        {"Checksums", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, level] : rows) {
        tavrel::TagMap report;
        report.set("Scan:Evidence", text);
        EXPECT_EQ(tavrel::evidence_level(report), level) << text;
    }
    // A report without the row gives nullopt, which differs from EvidenceLevel::none: nothing was
    // stated, as opposed to a statement that nothing was examined.
    EXPECT_EQ(tavrel::evidence_level(tavrel::TagMap{}), std::nullopt);
}

// Keeps 0% and 100% for the exact cases. 999,999 of 1,000,000 is 99.9999% and is held at 99.9%,
// while one in a hundred million is lifted to 0.1%. A total of zero counts as complete, so no
// division by zero may reach the text.
TEST(Evidence, SharesNeverRoundToAllOrNothing)
{
    const std::tuple<std::uint64_t, std::uint64_t, std::string> cases[] = {
        {202, 1000, "202 of 1,000 records (20.2%)"},
        {3, 3, "3 of 3 records (100%)"},
        {999999, 1000000, "999,999 of 1,000,000 records (99.9%)"},
        {1, 100000000, "1 of 100,000,000 records (0.1%)"},
        {0, 0, "0 of 0 records (100%)"},
        {0, 5, "0 of 5 records (0%)"},
    };
    for (const auto& [done, total, text] : cases)
        EXPECT_EQ(tavrel::share_text(done, total, "records"), text);
}

namespace {

// Reads four bytes with the lowest first, going from the last byte down so that each shift makes
// room for the next. The bytes 10 00 00 00 in hex give 16. The unsigned char cast stops bytes from
// 0x80 up from being sign-extended into the higher bits.
std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The inverse of le32: byte i takes bits 8i to 8i + 7, so 16 becomes 10 00 00 00 in hex. It builds
// the size fields for the RIFF chunks below.
std::string le32_bytes(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// The WAV with an 'MD5 ' chunk after its data holding the MD5 of the data
// chunk's bytes, and the RIFF size grown to match.
std::string with_md5_chunk(std::string wav)
{
    // A RIFF chunk is a 4-byte tag, a 4-byte little-endian size and then the content, hence the
    // steps of 4 and 8 from the tag. The search takes the first "data" in the file, so that text
    // must not occur earlier.
    const std::size_t data = wav.find("data");
    const std::uint32_t size = le32(wav, data + 4);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(wav.data() + data + 8, static_cast<qsizetype>(size)), QCryptographicHash::Md5);
    // Tag, size and digest add 4 + 4 + 16 = 24 bytes. The digest is copied with its length because
    // it may contain zero bytes.
    wav += "MD5 " + le32_bytes(16) + std::string(digest.constData(), 16);
    // The RIFF size at offset 4 leaves out the 8 bytes of tag and size field, so it is the file
    // size less 8. It has to be taken after the chunk is appended, or the new chunk would lie
    // outside the declared size.
    return wav.replace(4, 4, le32_bytes(static_cast<std::uint32_t>(wav.size() - 8)));
}

}  // namespace

// Checksums the demuxer does not compare are compared by the check itself:
// raw samples, which decode whatever their bytes hold, are then guarded.
TEST(Evidence, ContainerChecksumsGuardRawSamples)
{
    TempDir dir;
    const std::string mkv = bytes_of(MEDIA + "pcm_crc.mkv");
    const std::string wav = with_md5_chunk(bytes_of(MEDIA + "tone.wav"));
    // Measured on the WAV before the chunk is added, this is the same byte the earlier test flips
    // in the plain file. There the damage passes as healthy; here the stored MD5 must expose it.
    const std::size_t sample = bytes_of(MEDIA + "tone.wav").size() - 50;
    struct Case {
        std::string path;
        std::string status, evidence_or_message;
    };
    // Each sound file is paired with a copy damaged in its raw data. The Matroska message must
    // also name the element and its byte offset, so it depends on the layout of the stored file.
    const Case cases[] = {
        {MEDIA + "pcm_crc.mkv", "HEALTHY ✅", "Checksums verified: CRC-32 of every top-level Matroska element"},
        {flipped(dir, "a.mkv", mkv, mkv.size() - 100), "CORRUPT ❌",
         "Container: the CRC-32 of the Cluster at byte 517 does not match its content"},
        {dir.write("md5.wav", wav), "HEALTHY ✅", "Checksums verified: MD5 of the audio data matches its 'MD5 ' chunk"},
        {flipped(dir, "b.wav", wav, sample), "CORRUPT ❌",
         "Container: the audio data does not match the MD5 stored in the 'MD5 ' chunk"},
    };
    for (const Case& c : cases) {
        const tavrel::TagMap report = tavrel::run_integrity_engine(c.path);
        EXPECT_EQ(row(report, "Scan:Status"), c.status) << c.path;
        // The verdict decides which row is worth reading: a corrupt file is judged by its message,
        // any other by its evidence.
        EXPECT_EQ(row(report, c.status == "CORRUPT ❌" ? "Scan:ErrorMessage" : "Scan:Evidence"), c.evidence_or_message)
            << c.path;
    }
}

// A failed verdict keeps its rows; what was proved before the failure
// follows them, and nothing is said where nothing was proved.
TEST(Evidence, AFailureSaysWhatWasProvedBeforeIt)
{
    TempDir dir;
    // Writes three stored members and overwrites the text of one with X. Storing them uncompressed
    // leaves the text findable in the file, and a replacement of equal length moves no offset, so
    // the member's CRC is what gives the damage away.
    const auto zip_damaged_at = [&](const std::string& name, const std::string& damaged) {
        const std::string path = dir.path(name);
        std::vector<fixture::ZipMember> members;
        for (int i = 1; i <= 3; ++i)
            members.push_back(fixture::ZipMember("m" + std::to_string(i), "data of member " + std::to_string(i)).store());
        fixture::write_zip(path, members);
        fixture::patch_all(path, damaged, std::string(damaged.size(), 'X'));
        return path;
    };
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Drops the first two rows, the ones about the file system, and so relies on a report having
    // at least two. Copying into a vector of pairs allows comparison with a plain list.
    const auto tail = [](const tavrel::TagMap& report) {
        Entries entries(report.begin(), report.end());
        return Entries(entries.begin() + 2, entries.end());
    };
    // With m2 damaged, m1 has already passed, so one of three members is credited: 33.3%. m3 is
    // not counted, although it is intact.
    EXPECT_EQ(tail(tavrel::run_integrity_engine(zip_damaged_at("second.zip", "data of member 2"))),
              (Entries{{"Scan:Status", "CORRUPT ❌"},
                       {"Scan:ErrorMessage", "First bad file: m2"},
                       {"Scan:Evidence", "Checksums verified: CRC-32 of the 1 member before the damaged one"},
                       {"Scan:Coverage", "1 of 3 members tested sound (33.3%)"}}));
    // Damage in the first member leaves nothing proved before it, so the report must end with the
    // message and carry no evidence or coverage row.
    EXPECT_EQ(tail(tavrel::run_integrity_engine(zip_damaged_at("first.zip", "data of member 1"))),
              (Entries{{"Scan:Status", "CORRUPT ❌"}, {"Scan:ErrorMessage", "First bad file: m1"}}));
}
