/*
 * Tests that a ContentDigester gives the SHA-256 of a whole file while other code hands it the
 * bytes it has already read. A digester is built on a path, takes pieces through offer(), from one
 * thread or several, and gives hash, size and error from result(). Expected hashes come from a
 * separate Qt hash over the same bytes. The last test connects a digester to a FileContext, runs
 * the real engines and compares the process's read counter with and without hashing.
 */
#include "support/tar_fixtures.h"
#include "support/temp_dir.h"

#include "core/file_context.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "scan/worker/content_digest.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImage>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

using tavrel::ContentDigester;

// The same seed gives the same bytes on every run, so a failure can be repeated. Noise also hardly
// compresses, which keeps the gzip archive built from it near its full size.
std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return bytes;
}

std::string sha256_hex(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Bytes this process has read through read(2) and pread(2) so far.
std::uint64_t bytes_read_by_process()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // Each line is a name and a number, and extraction stops at white space, so the colon stays
    // part of the key. The counter includes reads served from the page cache, so a second reading
    // of a file counts as much as the first.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// A piece of the content to hand over. The offset must not exceed the content's size, or the
// subtraction that clips the length would wrap around.
struct Offer {
    std::size_t offset, size;
};

// However the readers offer their bytes (in order, again, with holes, past
// the end of the file), the hash is the content's.
TEST(ContentDigest, AnyPatternOfOffersHashesTheWholeContent)
{
    const std::size_t size = 3u << 20;
    TempDir dir;
    const std::string content = random_bytes(size, 7);
    const std::string path = dir.write("data.bin", content);
    const std::size_t chunk = 64 * 1024;
    std::vector<Offer> in_order, twice, with_hole, prefix_only;
    for (std::size_t at = 0; at < size; at += chunk)
        in_order.push_back({at, chunk});
    for (std::size_t at = 0; at < size; at += chunk) {
        twice.push_back({at, chunk});
        twice.push_back({at / 2, chunk});
    }
    // The first two pieces leave 1000 to 2000 open; the third overlaps the first and reaches 1500,
    // the fourth closes the rest and runs to 101500. The last piece then leaves a hole of about 3
    // MiB before the final 100 bytes.
    with_hole = {{0, 1000}, {2000, 5000}, {500, 1000}, {1500, 100000}, {size - 100, 100}};
    prefix_only = {{0, 4096}, {4096, 17}};
    const struct {
        const char* name;
        std::vector<Offer> offers;
    } cases[] = {{"none", {}}, {"in order", in_order}, {"each again", twice},
                 {"with a hole", with_hole}, {"a prefix", prefix_only}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ContentDigester digester(path);
        for (const Offer& offer : each.offers)
            digester.offer(offer.offset, content.data() + offer.offset, std::min(offer.size, size - offer.offset));
        const auto digest = digester.result();
        EXPECT_EQ(digest.error, "");
        EXPECT_EQ(digest.sha256, sha256_hex(content));
        EXPECT_EQ(digest.size, size);
    }
}

TEST(ContentDigest, ReadersOnSeveralThreadsShareOneHash)
{
    const std::size_t size = 24u << 20;  // past what may wait for the hash
    TempDir dir;
    const std::string content = random_bytes(size, 11);
    const std::string path = dir.write("data.bin", content);
    ContentDigester digester(path);
    std::vector<std::thread> readers;
    // Over 24 MiB these steps make 6144, 384 and 24 offers, so the threads drift apart and hand in
    // the same ranges at different times. Each thread needs its own copy of the step, as the loop
    // variable changes while it runs.
    for (std::size_t step : {4096u, 65536u, 1u << 20})
        readers.emplace_back([&, step] {
            for (std::size_t at = 0; at < size; at += step)
                digester.offer(at, content.data() + at, std::min(step, size - at));
        });
    // All offers must have ended before the result is asked for, and the threads use the content
    // and digester by reference.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(digester.result().sha256, sha256_hex(content));
}

TEST(ContentDigest, AFileChangedWhileReadHasNoHash)
{
    TempDir dir;
    const std::string content = random_bytes(1u << 20, 3);
    const std::string path = dir.write("data.bin", content);
    ContentDigester digester(path);
    digester.offer(0, content.data(), 4096);
    // The temporary stream closes at the end of this statement, so the four bytes are in the file
    // before result() runs.
    std::ofstream(path, std::ios::binary | std::ios::app) << "more";
    const auto digest = digester.result();
    EXPECT_EQ(digest.sha256, "");
    EXPECT_EQ(digest.error, "The file changed while it was read.");
}

// Bytes of another file, opened under the same name after the digester
// opened its own, are not taken for this file's.
TEST(ContentDigest, AReplacedFileIsNotTheDigestersFile)
{
    TempDir dir;
    const std::string path = dir.write("data.bin", random_bytes(100000, 5));
    ContentDigester digester(path);
    const std::string replacement = dir.write("other.bin", random_bytes(100000, 6));
    // Both files hold 100000 bytes, so their size cannot tell them apart.
    struct stat own {}, other {};
    ASSERT_EQ(::stat(path.c_str(), &own), 0);
    ASSERT_EQ(::stat(replacement.c_str(), &other), 0);
    EXPECT_TRUE(digester.same_file(own));
    EXPECT_FALSE(digester.same_file(other));
}

// A canonical WAV header before `samples` bytes of 16-bit stereo PCM.
std::string wav(const std::string& samples)
{
    std::string out = "RIFF";
    // Lowest byte first, as WAV requires: 44100 is 0xAC44 and goes out as 44 AC 00 00.
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const auto put16 = [&](std::uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    put32(static_cast<std::uint32_t>(36 + samples.size()));
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    out += "data";
    put32(static_cast<std::uint32_t>(samples.size()));
    return out + samples;
}

std::string file_sha256(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return sha256_hex(bytes.str());
}

// What scanning the file costs in reading, and its digest when hashed too.
std::uint64_t bytes_read_scanning(const std::string& path, ContentDigester* digester,
                                  tavrel::scan_protocol::ContentDigest* digest = nullptr)
{
    // The counter covers the whole process, so nothing else may read between the two calls. A
    // digester needs a non-null digest to go with it.
    const std::uint64_t before = bytes_read_by_process();
    tavrel::FileContext context(path);
    context.set_content_tap(digester);
    (void)tavrel::run_integrity_engine(context);
    (void)tavrel::describe_file(context);
    // Asked for inside the measured span, so whatever the digester has to read by itself is
    // counted too.
    if (digester != nullptr)
        *digest = digester->result();
    return bytes_read_by_process() - before;
}

// Where a check reads the whole file, the hash comes from the bytes it read:
// hashing adds no reading of the file's size.
TEST(ContentDigest, AWholeFileCheckLendsItsBytesToTheHash)
{
    TempDir dir;
    std::string text;
    while (text.size() < (8u << 20))
        text += "Every line of this text is read by the text check to its end.\n";
    std::string noise = random_bytes(6u << 20, 9);
    const std::string tar_gz = dir.path("noise.tar.gz");
    fixture::write_tar(tar_gz, {{"noise.bin", noise}}, fixture::TarFilter::gzip);
    QImage noisy(1400, 1400, QImage::Format_RGB32);
    std::mt19937 random(17);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, random() & 0xffffff);
    for (const char* name : {"noise.png", "noise.tiff", "noise.bmp"})
        ASSERT_TRUE(noisy.save(QString::fromStdString(dir.path(name))));
    const struct {
        const char* name;
        std::string path;
    } files[] = {
        {"png", dir.path("noise.png")},
        {"tiff", dir.path("noise.tiff")},
        {"bmp", dir.path("noise.bmp")},
        {"text", dir.write("long.txt", text)},
        {"tar.gz", tar_gz},
        {"wav", dir.write("noise.wav", wav(random_bytes(6u << 20, 13)))},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::uint64_t size = std::filesystem::file_size(file.path);
        const std::uint64_t alone = bytes_read_scanning(file.path, nullptr);
        ContentDigester digester(file.path);
        tavrel::scan_protocol::ContentDigest digest;
        const std::uint64_t hashed = bytes_read_scanning(file.path, &digester, &digest);
        EXPECT_GE(alone, size);  // the check itself read it all
        // The allowance is a twentieth of the file: for the WAV of 6291500 bytes that is 314575,
        // far less than a second full reading would add.
        EXPECT_LT(hashed, alone + size / 20) << "alone " << alone << ", with the hash " << hashed;
        EXPECT_EQ(digest.error, "");
        // This reads the file once more, so it has to come after both measurements.
        EXPECT_EQ(digest.sha256, file_sha256(file.path));
    }
}

}  // namespace
