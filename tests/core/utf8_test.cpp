/*
 * Pins the strict and lenient modes of UTF-8 decoding, the file readers that take the same modes,
 * the encoder and the measuring of prefixes. Strict decoding throws on ill-formed input, while
 * lenient decoding drops the bad bytes and goes on. Decoding from memory leaves newlines alone,
 * but reading a file turns CR LF and lone CR into LF, so sizes and positions in the returned text
 * can differ from those in the file.
 */
#include "core/utf8.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdexcept>

using tavrel::Utf8Mode;

namespace {

std::string lenient(std::string_view bytes) { return tavrel::decode_utf8(bytes, Utf8Mode::lenient); }

}  // namespace

TEST(Utf8, StrictRejectsEveryIllFormedSequence)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The three overlong rows all spell 2F, which has a one-byte form: C0 AF, for instance,
    // carries 0 and 2F. ED A0 80 works out to U+D800, the first surrogate, and F4 90 80 80 to
    // 110000, one past the last code point.
    const Case cases[] = {
        {"stray continuation", "a\x80z"},
        {"truncated at the end", "ok\xE2\x82"},
        {"truncated before ASCII", "\xE2\x82z"},
        {"overlong two-byte", "\xC0\xAF"},
        {"overlong three-byte", "\xE0\x80\xAF"},
        {"overlong four-byte", "\xF0\x80\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"invalid start byte", "\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(tavrel::decode_utf8(c.bytes, Utf8Mode::strict), std::runtime_error) << c.what;
        EXPECT_EQ(lenient(c.bytes).find_first_of("\x80\xAF\xFF"), std::string::npos) << c.what;
    }
}

TEST(Utf8, StrictAcceptsTheEdgesOfTheRanges)
{
    // The text holds U+7F, U+80, U+800, the neighbours of the surrogates U+D7FF and U+E000, then
    // U+10000 and U+10FFFF: seven code points in 20 bytes.
    const std::string text = "\x7F\xC2\x80\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
    EXPECT_EQ(tavrel::decode_utf8(text, Utf8Mode::strict), text);
    EXPECT_EQ(tavrel::count_code_points(text), 7u);
}

TEST(Utf8, LenientDropsOnlyTheBadBytes)
{
    EXPECT_EQ(lenient("caf\xC3\xA9 \xFF!"), "caf\xC3\xA9 !");
    EXPECT_EQ(lenient("\xE2\x82z"), "z");  // the maximal bad part goes, z stays
    // E9 announces a three-byte sequence. The t after it cannot continue one, so only E9 is
    // dropped and t stays; the last E9 is cut off by the end of the text.
    EXPECT_EQ(lenient("Latin-1 \xE9t\xE9"), "Latin-1 t");
}

TEST(Utf8, FilesTranslateNewlinesAndKeepTheByteOrderMark)
{
    TempDir dir;
    const auto file = dir.write("t.txt", "\xEF\xBB\xBFone\r\ntwo\rthree\n\r\n");
    // The LF before the final CR LF is a break of its own, so the text ends in two newlines.
    EXPECT_EQ(tavrel::read_text_file(file, Utf8Mode::strict), "\xEF\xBB\xBFone\ntwo\nthree\n\n");
    // In memory, bytes are decoded as they stand.
    EXPECT_EQ(lenient("a\r\nb"), "a\r\nb");
}

TEST(Utf8, ChunkBoundariesSplitNothing)
{
    TempDir dir;
    // Put a CR LF pair and a four-byte character across each 64 KiB boundary.
    std::string bytes(65535, 'x');
    bytes += "\r\n";
    // The CR sits at offset 65535, the last byte of the first 64 KiB, and its LF at 65536. The
    // 65533 y's then put the four-byte character at 131070, with two of its bytes on each side of
    // 131072.
    bytes += std::string(65536 - 2 - 1, 'y');
    bytes += "\xF0\x9F\x98\x80";
    bytes += "tail";
    const auto file = dir.write("big.txt", bytes);
    const std::string text = tavrel::read_text_file(file, Utf8Mode::strict);
    // One byte fewer, because the CR is the only thing that goes.
    EXPECT_EQ(text.size(), bytes.size() - 1);
    EXPECT_EQ(text.substr(65535, 2), "\ny");
    EXPECT_EQ(text.substr(text.size() - 8), "\xF0\x9F\x98\x80tail");
}

TEST(Utf8, StrictFailureNamesTheOffset)
{
    TempDir dir;
    // The bad byte lies beyond the first 64 KiB, so the offset has to be counted from the start of
    // the file: counted from that boundary it would be 4464.
    const auto file = dir.write("bad.txt", std::string(70000, 'a') + "\xFF");
    try {
        tavrel::read_text_file(file, Utf8Mode::strict);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("offset 70000"), std::string::npos) << e.what();
    }
}

TEST(Utf8, PrefixCountsCodePointsAfterTranslation)
{
    TempDir dir;
    const auto file = dir.write("p.txt", "a\r\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80zzz");
    // CR LF counts as one code point, so the four are a, the newline, the two-byte and the
    // three-byte character.
    EXPECT_EQ(tavrel::read_text_prefix(file, Utf8Mode::lenient, 4), "a\n\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(tavrel::read_text_prefix(file, Utf8Mode::lenient, 100), "a\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80zzz");
    EXPECT_EQ(tavrel::read_text_prefix(file, Utf8Mode::lenient, 0), "");
}

TEST(Utf8, PrefixStopsAfterItsByteBudgetOnUndecodableData)
{
    TempDir dir;
    // Four MiB of bytes that lenient decoding drops, then text.
    const auto file = dir.write("junk", std::string(4 * 1024 * 1024, '\xFF') + "text after the junk");
    // Dropped bytes add no code points, so the limit of 30000 would not stop the read inside the
    // junk. The budget of 1 MiB does, and the result is empty; the default budget reaches past all
    // 4 MiB.
    EXPECT_EQ(tavrel::read_text_prefix(file, Utf8Mode::lenient, 30000, 1024 * 1024), "");
    EXPECT_EQ(tavrel::read_text_prefix(file, Utf8Mode::lenient, 30000), "text after the junk");
}

TEST(Utf8, EncodesEachCodePointAtTheEdgesOfItsLength)
{
    struct Case {
        char32_t code_point;
        std::string bytes;
    };
    // The first row builds its string by count, since a "\0" literal would convert to an empty
    // one.
    const Case cases[] = {
        {U'\0', std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // Starting with an x shows that the bytes are appended and what was there is kept.
        std::string out = "x";
        tavrel::append_utf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned>(c.code_point);
        // Whatever it writes, the strict decoder takes back unchanged.
        EXPECT_EQ(tavrel::decode_utf8(out, Utf8Mode::strict), out);
    }
}

TEST(Utf8, EncodesWhatHasNoUtf8FormAsTheReplacementCharacter)
{
    // These are both ends of the high and low surrogates, the first value past U+10FFFF and the
    // largest 32-bit one. Each still writes something, the three bytes of U+FFFD.
    const char32_t cases[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, 0xFFFFFFFF};
    for (const char32_t code_point : cases) {
        std::string out;
        tavrel::append_utf8(out, code_point);
        EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << static_cast<unsigned>(code_point);
    }
}

TEST(Utf8, PrefixLengthNeverSplitsASequence)
{
    // "a", U+00E9, U+20AC, U+1F600, "z": 1 + 2 + 3 + 4 + 1 bytes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    struct Case {
        std::string text;
        std::size_t count;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"", 5, 0},
        {text, 0, 0},
        {text, 1, 1},
        {text, 2, 3},
        {text, 3, 6},             // right before the four-byte sequence
        {text, 4, 10},            // the whole four-byte sequence or nothing of it
        {text, 5, text.size()},
        {text, 99, text.size()},  // fewer code points than asked for
        {"\x80\x80" "b", 0, 2},   // stray continuation bytes stay with what precedes them
        {text.substr(0, 8), 4, 8},  // a text already cut inside a sequence is kept as it is
    };
    for (const Case& c : cases) {
        // The prefix runs up to the start of the sequence after the last one asked for. With a
        // count of 2, the sequences at 0 and 1 are taken and the cut falls at 3, where the
        // three-byte one starts.
        const std::size_t bytes = tavrel::code_point_prefix_length(c.text, c.count);
        EXPECT_EQ(bytes, c.bytes) << c.count << " of " << c.text.size() << " bytes";
        if (bytes < c.text.size()) {  // the cut lands on the start of a sequence
            EXPECT_NE(static_cast<unsigned char>(c.text[bytes]) & 0xC0, 0x80);
        }
    }
}
