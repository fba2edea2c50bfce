/*
 * Checks the streaming counter of lines, words and characters against hand-worked totals and
 * against a slow model that decodes the whole text before counting. The same bytes go in whole and
 * cut into pieces, so whatever is pending between two feeds (an open word, a CR that may get its
 * LF, a half-read character) must not change the totals. The random tests use fixed seeds, so a
 * rerun of the same build sees the same texts.
 */
#include "core/text_counts.h"
#include "core/utf8.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using tavrel::TextCounts;

TextCounts count(std::string_view bytes, std::size_t piece = std::string_view::npos)
{
    tavrel::TextCounter counter;
    // With the default piece of npos the first step takes `at` past the end, so the text goes in
    // as one feed. A piece of 0 would never advance. Empty input is never fed at all, and finish()
    // alone has to give the zeros.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        counter.feed(bytes.substr(at, piece));
    return counter.finish();
}

// The counts as the rules state them, over the text decoded first.
TextCounts reference(std::string_view bytes)
{
    tavrel::Utf8Decoder decoder(tavrel::Utf8Mode::lenient);
    std::string text;
    decoder.feed(bytes, text);
    decoder.finish();
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length, without further checks, because the lenient
        // decoder has already dropped ill-formed bytes.
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 1F, 0F or 07 for two, three or four
        // bytes. For C3 A9, C3 & 1F is 3, and (3 << 6) | 29 gives E9.
        char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        points.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    // CR is missing here because the decoder is relied on to have turned CR LF and lone CR into
    // LF. Without that, "a\rb" would come out as one line, not two.
    auto breaks = [](char32_t c) {
        return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E ||
               c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    // Each line break above is whitespace here too, so a line end also ends a word. 0x1F is the
    // opposite case: it separates words but ends no line.
    auto space = [](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
               c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
               c == 0x202F || c == 0x205F || c == 0x3000;
    };
    TextCounts counts;
    counts.chars = points.size();
    bool in_word = false;
    for (const char32_t c : points) {
        counts.lines += breaks(c);
        // A word is counted at its first character, so one still open at the end of the text needs
        // no extra step.
        counts.words += !space(c) && !in_word;
        in_word = !space(c);
    }
    // Text after the last break is a line of its own: "a\nb" has one break and two lines, "\n\n"
    // has two of each, and empty text has none.
    if (!points.empty() && !breaks(points.back()))
        ++counts.lines;
    return counts;
}

void expect_counts(const TextCounts& got, const TextCounts& want, const std::string& what)
{
    EXPECT_EQ(got.lines, want.lines) << what;
    EXPECT_EQ(got.words, want.words) << what;
    EXPECT_EQ(got.chars, want.chars) << what;
}

}  // namespace

TEST(TextCounts, CountsLinesWordsAndCharacters)
{
    struct Case {
        std::string bytes;
        TextCounts want;  // lines, words, chars
    };
    // Some literals are split after a hex escape because an escape takes in every hex digit that
    // follows: without the split, \x1f and the letter b would be read as the single escape \x1fb.
    const Case cases[] = {
        {"", {0, 0, 0}},
        {"a\nb", {2, 2, 3}},
        {"a\r\nb\r\n", {2, 2, 4}},
        {"a\fb", {2, 2, 3}},
        {"a\x1f" "b", {1, 2, 3}},
        {"a\rb", {2, 2, 3}},
        {"\n\n", {2, 0, 2}},
        {"a\vb\x1c" "c\x1d" "d\x1e", {4, 4, 8}},
        {"\xef\xbb\xbfhi", {1, 1, 3}},                    // the BOM is a character of the word
        {"caf\xc3\xa9 na\xc3\xafve", {1, 2, 10}},
        {"a\xc2\x85" "b", {2, 2, 3}},                      // NEL ends a line
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9", {2, 2, 4}},      // line and paragraph separators
        {"a\xc2\xa0" "b\xe3\x80\x80" "c\xe2\x80\x8a" "d", {1, 4, 7}},  // spaces, no breaks
        {"a\xe2\x80\x8b" "b", {1, 1, 3}},                  // zero-width space is not whitespace
        {"caf\xe9 cr\xe8me", {1, 2, 8}},                   // Latin-1: the bytes are dropped
        {"a\r\xff\nb", {2, 2, 3}},                         // CR, dropped byte, LF is one break
        {"x\xe2\x82", {1, 1, 1}},                          // a cut sequence at the end is dropped
    };
    // The model is held to the same totals as the counter, which is what lets the random tests
    // below trust it where no hand-worked answer exists.
    for (const Case& c : cases) {
        expect_counts(count(c.bytes), c.want, "whole: " + c.bytes);
        expect_counts(count(c.bytes, 1), c.want, "byte by byte: " + c.bytes);
        expect_counts(reference(c.bytes), c.want, "reference: " + c.bytes);
    }
}

TEST(TextCounts, MatchesDecodingFirstOnRandomBytesInAnyChunking)
{
    // Pieces chosen to hit every branch: line ends, spaces, multi-byte
    // characters (whitespace or not), and broken sequences.
    const std::string pieces[] = {"a", "Z", " ", "\t", "\r", "\n", "\r\n", "\x1f", "\x1c",
                                  "\xc3\xa9", "\xc2\x85", "\xc2\xa0", "\xe2\x80\xa8",
                                  "\xe3\x80\x80", "\xf0\x9f\x98\x80", "\xef\xbb\xbf", "\xff",
                                  "\x80", "\xe2\x80", "\xf0\x9f", "\xed\xa0\x80", "\xc0\xaf"};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        // Every other text is long and mostly ASCII, for the eight-byte path.
        const bool long_ascii = round % 2 == 1;
        std::string bytes;
        const int length = static_cast<int>(random() % (long_ascii ? 3000 : 60));
        // The first nine pieces are the ASCII ones. Long texts draw from them about 49 times in 50
        // and from the whole table otherwise, so the order of the table matters: a new piece that
        // is not ASCII belongs after the ninth.
        for (int k = 0; k < length; ++k)
            bytes += pieces[random() % (long_ascii && random() % 50 ? 9 : std::size(pieces))];
        const TextCounts want = reference(bytes);
        // Pieces of one to three bytes are shorter than a four-byte character and so always split
        // it, and a piece of one also parts every CR from its LF.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                        std::string_view::npos})
            expect_counts(count(bytes, piece), want, "piece " + std::to_string(piece));
    }
}

TEST(TextCounts, CountsAFileLargerThanOneChunk)
{
    TempDir dir;
    std::string bytes;
    // A line is 11 bytes, which makes 330,000 in all. As 11 does not divide a power of two, read
    // boundaries at such sizes fall at shifting places in the line.
    for (int i = 0; i < 30000; ++i)
        bytes += "w\xc3\xa9rd two\r\n";  // 9 characters a line: CR LF is one
    const TextCounts counts = tavrel::count_text_file(dir.write("big.txt", bytes));
    EXPECT_EQ(counts.lines, 30000u);
    EXPECT_EQ(counts.words, 60000u);
    EXPECT_EQ(counts.chars, 30000u * 9);
    EXPECT_THROW(tavrel::count_text_file(dir.path("missing.txt")), std::exception);
}

TEST(TextCounts, MatchesDecodingFirstOnLongTextsOfEveryMix)
{
    // Long enough for the 64-byte blocks: mostly non-ASCII, mostly broken,
    // and uniformly random bytes, cut into chunks of several sizes.
    const std::string pieces[] = {"a", " ", "\r", "\n", "\r\n", "\x0b", "\x1e", "\xc3\xa9", "\xc2\x85",
                                  "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x8a", "\xe2\x80\x8b", "\xe2\x80\xa9",
                                  "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80", "\xe3\x81\x8b",
                                  "\xe0\xa4\x85", "\xe0\x80\x80", "\xed\x9f\xbf", "\xed\xa0\x80",
                                  "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf0\x8f\x80\x80",
                                  "\xff", "\x80", "\xe2\x80", "\xc1\xbf", "\xf5\x80\x80\x80", ""};
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        // This counts draws, not bytes: a piece may be up to four bytes long, or empty.
        const int length = 64 + static_cast<int>(random() % 4000);
        if (round % 3 == 2) {
            for (int k = 0; k < length; ++k)
                bytes += static_cast<char>(random());
        } else {
            const std::size_t choices = round % 3 == 0 ? std::size(pieces) : 8;
            for (int k = 0; k < length; ++k)
                bytes += pieces[round % 3 == 0 ? random() % choices : random() % std::size(pieces)];
        }
        const TextCounts want = reference(bytes);
        // Each cut size is above 64 and no multiple of it: 67 is one block and 3 bytes, 131 is two
        // blocks and 3, 1000 is fifteen and 40. A full piece thus has enough for a block and a
        // remainder as well.
        for (const std::size_t piece : {std::size_t{67}, std::size_t{70}, std::size_t{131}, std::size_t{1000},
                                        std::string_view::npos})
            expect_counts(count(bytes, piece), want, "round " + std::to_string(round) + " piece " +
                                                         std::to_string(piece));
    }
}
