// The text counter, whose fast paths work on blocks of bytes, against a
// plain count over the decoded text, character by character.

#include "fuzz_support.h"

#include "core/text_counts.h"
#include "core/utf8.h"

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

// The next code point of valid UTF-8 text at `at`, which moves past it.
char32_t next_code_point(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return text[at++];
    // The lead byte gives the length, and the mask 0x7F >> length keeps its payload bits. E2 80 A8
    // has length 3 and mask 0x0F: 2, then 0x80, then 0x2028. Nothing is checked here, so cut or
    // malformed text would be misread or read past its end; pass only decoder output.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    at += length;
    return cp;
}

// CR is absent because the decoder's feed() leaves none in its text. 0x1F parts words but ends no
// line, so it is in is_space() alone.
bool is_break(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

bool is_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// One pass over the decoded text, with two flags carried from character to character. "a b\nc"
// gives 5 characters, 3 words and 2 lines: one for the break, one for the unended "c".
TextCounts reference_counts(std::string_view bytes)
{
    Utf8Decoder decoder(Utf8Mode::lenient);
    std::string text;
    decoder.feed(bytes, text);
    decoder.finish();
    TextCounts counts;
    bool in_word = false, ends_in_break = false;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = next_code_point(text, at);
        ++counts.chars;
        ends_in_break = is_break(c);
        counts.lines += ends_in_break;
        const bool word = !is_space(c);
        // A word counts at its first character, on the step from a space or the start to a
        // non-space.
        counts.words += word && !in_word;
        in_word = word;
    }
    // Text after the last break is a line too; empty text has no lines.
    if (counts.chars > 0 && !ends_in_break)
        ++counts.lines;
    return counts;
}

bool same(const TextCounts& a, const TextCounts& b)
{
    return a.lines == b.lines && a.words == b.words && a.chars == b.chars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = as_bytes(data, size);
    const TextCounts expected = reference_counts(bytes);

    TextCounter whole;
    whole.feed(bytes);
    require(same(whole.finish(), expected), "counts of the whole input differ from the plain count");

    TextCounter pieces;
    // The step must be at least 1, or the loop would not end; substr() shortens the last piece.
    const std::size_t piece = piece_size(bytes);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        pieces.feed(bytes.substr(at, piece));
    require(same(pieces.finish(), expected), "counts depend on how the bytes are cut");

    const MemoryFile file(bytes);
    require(same(count_text_file(file.path()), expected), "counts of the file differ from the plain count");
    TextReading reading(file.path());
    require(same(reading.counts(), expected), "TextReading's counts differ from the plain count");
    // Only whether both refuse is compared, not why.
    require(static_cast<bool>(reading.strict_failure()) ==
                refused([&] { read_text_prefix(file.path(), Utf8Mode::strict, STRICT_PREFIX_CHARS); }),
            "TextReading's strict verdict differs from a strict read of the same prefix");
    return 0;
}
