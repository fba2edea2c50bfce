#include "core/text_counts.h"

#include "core/content_file.h"
#include "core/file_context.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrel {
namespace {

constexpr std::size_t CHUNK_BYTES = 64 * 1024;

// Classes of the ASCII characters: bit 0 a word character, bit 1 a character
// that ends a line. CR ends a line because it reads as LF.
constexpr unsigned char WORD = 1;
constexpr unsigned char BREAK = 2;

constexpr std::array<unsigned char, 128> ascii_classes()
{
    std::array<unsigned char, 128> table{};
    for (int c = 0; c < 128; ++c) {
        const bool space = (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
        const bool ends_line = (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E);
        table[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>((space ? 0 : WORD) | (ends_line ? BREAK : 0));
    }
    return table;
}

constexpr auto ASCII_CLASS = ascii_classes();

bool is_space(char32_t cp)
{
    if (cp < 0x80)
        return (ASCII_CLASS[cp] & WORD) == 0;
    if (cp > 0x3000 || (cp > 0xA0 && cp < 0x1680))  // most letters leave here
        return false;
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool ends_line(char32_t cp) { return cp == 0x85 || cp == 0x2028 || cp == 0x2029; }

// Length of the sequence a lead byte starts and the allowed range of its
// second byte (RFC 3629 table 2); 0 for a byte that cannot start one. The
// same rules as the decoder's, so counting matches decoding byte for byte.
struct Lead {
    int continuation_bytes;
    unsigned char second_low;
    unsigned char second_high;
};

Lead lead_of(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
    if (c == 0xE0) return {2, 0xA0, 0xBF};
    if (c == 0xED) return {2, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {2, 0x80, 0xBF};
    if (c == 0xF0) return {3, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF};
    if (c == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

// Length of the run of ASCII bytes at the start of p[0, n).
std::size_t ascii_run(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
        i += 8;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

}  // namespace

namespace {

constexpr std::uint64_t LANES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH = 0x8080808080808080ULL;

// The high bit of every byte of `x` (all ASCII) that lies in [low, high];
// the sums cannot carry from one byte into the next.
constexpr std::uint64_t in_range(std::uint64_t x, unsigned low, unsigned high)
{
    return (x + LANES * (0x80 - low)) & ~(x + LANES * (0x7F - high)) & HIGH;
}

// Sum of the eight byte counters of `lanes`.
std::uint64_t lane_sum(std::uint64_t lanes)
{
    const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FFULL) + ((lanes >> 8) & 0x00FF00FF00FF00FFULL);
    return (pairs * 0x0001000100010001ULL) >> 48;
}

using State = TextCounter::State;

// The counting steps work on a copy of the state held in registers by feed;
// they are small enough to be inlined there.
void count_ascii(State& st, const unsigned char* p, std::size_t n)
{
    // Eight characters at a time: one flag bit per byte says whether it is
    // a word character, ends a line, is CR or LF. A word starts where a word
    // character follows a non-word one; the LF of a CR LF pair is neither a
    // character nor a break. Per-byte counters are summed every 255 rounds.
    std::uint64_t words = 0;
    std::uint64_t breaks = 0;
    std::uint64_t pairs = 0;
    std::uint64_t prev_word = st.in_word ? 0x80 : 0;
    std::uint64_t prev_cr = st.after_cr ? 0x80 : 0;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (i + 8 <= n) {
            std::uint64_t word_lanes = 0;
            std::uint64_t break_lanes = 0;
            std::uint64_t pair_lanes = 0;
            for (int round = 0; round < 255 && i + 8 <= n; ++round, i += 8) {
                std::uint64_t x;
                std::memcpy(&x, p + i, 8);
                const std::uint64_t space = in_range(x, 0x09, 0x0D) | in_range(x, 0x1C, 0x20);
                const std::uint64_t ends = in_range(x, 0x0A, 0x0D) | in_range(x, 0x1C, 0x1E);
                const std::uint64_t cr = in_range(x, 0x0D, 0x0D);
                const std::uint64_t lf = in_range(x, 0x0A, 0x0A);
                const std::uint64_t word = ~space & HIGH;
                word_lanes += (word & ~((word << 8) | prev_word)) >> 7;
                break_lanes += ends >> 7;
                pair_lanes += (lf & ((cr << 8) | prev_cr)) >> 7;
                prev_word = word >> 56;
                prev_cr = cr >> 56;
            }
            words += lane_sum(word_lanes);
            breaks += lane_sum(break_lanes);
            pairs += lane_sum(pair_lanes);
        }
    }
    unsigned in_word = prev_word != 0;
    unsigned after_cr = prev_cr != 0;
    for (; i < n; ++i) {
        const unsigned char b = p[i];
        const unsigned cls = ASCII_CLASS[b];
        const unsigned word = cls & WORD;
        const unsigned pair = static_cast<unsigned>(b == '\n') & after_cr;
        words += word & ~in_word;
        breaks += cls >> 1;
        pairs += pair;
        in_word = word;
        after_cr = b == '\r';
    }
    st.words += words;
    st.breaks += breaks - pairs;
    st.chars += n - pairs;
    st.in_word = in_word != 0;
    st.after_cr = after_cr != 0;
    st.ends_in_break = (ASCII_CLASS[p[n - 1]] & BREAK) != 0;
}

void count_ascii_byte(State& st, unsigned char b)
{
    if (b == '\n' && st.after_cr) {  // the LF of a CR LF pair
        st.after_cr = false;
        return;
    }
    const unsigned cls = ASCII_CLASS[b];
    const bool word = (cls & WORD) != 0;
    st.words += word && !st.in_word;
    st.in_word = word;
    st.ends_in_break = (cls & BREAK) != 0;
    st.breaks += st.ends_in_break;
    ++st.chars;
    st.after_cr = b == '\r';
}

void count_code_point(State& st, char32_t cp)
{
    const bool word = !is_space(cp);
    st.words += word && !st.in_word;
    st.in_word = word;
    st.ends_in_break = ends_line(cp);
    st.breaks += st.ends_in_break;
    ++st.chars;
    st.after_cr = false;
}

// Decodes the sequence at `p` by the decoder's rules and counts it; returns
// the bytes taken (dropped ones included), 0 when the sequence is cut short.
std::size_t take_sequence(State& st, const unsigned char* p, std::size_t n)
{
    const Lead lead = lead_of(p[0]);
    if (lead.continuation_bytes == 0)
        return 1;  // dropped; a pending CR stays pending
    char32_t cp = p[0] & (0x3F >> lead.continuation_bytes);
    for (int k = 1; k <= lead.continuation_bytes; ++k) {
        if (static_cast<std::size_t>(k) >= n)
            return 0;
        const unsigned char b = p[k];
        const unsigned char low = k == 1 ? lead.second_low : 0x80;
        const unsigned char high = k == 1 ? lead.second_high : 0xBF;
        if (b < low || b > high)
            return static_cast<std::size_t>(k);  // drop the ill-formed part
        cp = (cp << 6) | (b & 0x3F);
    }
    count_code_point(st, cp);
    return static_cast<std::size_t>(lead.continuation_bytes) + 1;
}


#if defined(__SSE2__)
// Sixty-four bytes at a time, for any mix of bytes. Lenient decoding keeps
// a byte as the start of a character exactly when it is ASCII or the lead
// of a well-formed sequence (continuation bytes never start one, and a
// dropped ill-formed part never swallows a byte that could), so every
// byte's part can be told from it and the three after it, without walking
// the bytes in order. What needs the order (the previous character's
// class, across dropped bytes) comes from one addition per mask: adding
// the "generate" bits to the "generate or pass" bits lets each carry run
// through the bytes that pass it on.
struct BlockMasks {
    std::uint64_t kept = 0;   // bytes that start a character
    std::uint64_t space = 0;  // ... that is whitespace
    std::uint64_t ends = 0;   // ... that ends a line
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
};

inline __m128i bytes_of(int c) { return _mm_set1_epi8(static_cast<char>(c)); }
inline __m128i equal(__m128i x, int c) { return _mm_cmpeq_epi8(x, bytes_of(c)); }
inline __m128i between(__m128i x, int low, int high)
{
    const __m128i offset = _mm_sub_epi8(x, bytes_of(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, bytes_of(high - low)), offset);
}
inline std::uint64_t bits_of(__m128i x) { return static_cast<std::uint16_t>(_mm_movemask_epi8(x)); }

// Sixteen bytes at `p`; the three after them must be readable. Whether any
// byte is not ASCII is decided once per block of 64, where the branch is
// stable over a text.
template <bool ASCII>
inline void classify16(const unsigned char* p, unsigned shift, BlockMasks& m)
{
    const auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i b0 = load(p);
    const __m128i ascii_space = _mm_or_si128(between(b0, 0x09, 0x0D), between(b0, 0x1C, 0x20));
    const __m128i ascii_ends = _mm_or_si128(between(b0, 0x0A, 0x0D), between(b0, 0x1C, 0x1E));
    m.cr |= bits_of(equal(b0, '\r')) << shift;
    m.lf |= bits_of(equal(b0, '\n')) << shift;
    if constexpr (ASCII) {  // every byte is a character
        m.kept |= std::uint64_t{0xFFFF} << shift;
        m.space |= bits_of(ascii_space) << shift;
        m.ends |= bits_of(ascii_ends) << shift;
        return;
    }
    const __m128i b1 = load(p + 1), b2 = load(p + 2), b3 = load(p + 3);
    const __m128i c1 = _mm_cmplt_epi8(b1, bytes_of(0xC0));  // 0x80 to 0xBF, signed
    const __m128i c2 = _mm_cmplt_epi8(b2, bytes_of(0xC0));
    const __m128i c3 = _mm_cmplt_epi8(b3, bytes_of(0xC0));
    // The second byte's range after a lead of three or four bytes: narrower
    // after E0 and F0 (no overlong forms), ED (no surrogates) and F4 (nothing
    // above U+10FFFF).
    const __m128i e0 = equal(b0, 0xE0), ed = equal(b0, 0xED), f0 = equal(b0, 0xF0), f4 = equal(b0, 0xF4);
    const __m128i low = _mm_or_si128(bytes_of(0x80), _mm_or_si128(_mm_and_si128(e0, bytes_of(0x20)),
                                                                  _mm_and_si128(f0, bytes_of(0x10))));
    const __m128i high = _mm_sub_epi8(_mm_sub_epi8(bytes_of(0xBF), _mm_and_si128(ed, bytes_of(0x20))),
                                      _mm_and_si128(f4, bytes_of(0x30)));
    const __m128i second = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(b1, low), b1),
                                         _mm_cmpeq_epi8(_mm_min_epu8(b1, high), b1));
    const __m128i two = _mm_and_si128(between(b0, 0xC2, 0xDF), c1);
    const __m128i three = _mm_and_si128(between(b0, 0xE0, 0xEF), c2);
    const __m128i four = _mm_and_si128(between(b0, 0xF0, 0xF4), _mm_and_si128(c2, c3));
    const __m128i kept = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi8(b0, bytes_of(0xFF)), two),
                                      _mm_and_si128(second, _mm_or_si128(three, four)));
    m.kept |= bits_of(kept) << shift;

    // The whitespace beyond ASCII, each as its exact bytes; its first two
    // bytes are rare in most text, so they are looked for first.
    const __m128i c2_lead = equal(b0, 0xC2), e1 = equal(b0, 0xE1), e2 = equal(b0, 0xE2), e3 = equal(b0, 0xE3);
    const __m128i b1_80 = equal(b1, 0x80);
    const __m128i candidates = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(c2_lead, _mm_or_si128(equal(b1, 0x85), equal(b1, 0xA0))),
                     _mm_and_si128(e1, equal(b1, 0x9A))),
        _mm_or_si128(_mm_and_si128(e2, between(b1, 0x80, 0x81)), _mm_and_si128(e3, b1_80)));
    if (bits_of(candidates) == 0) {
        m.space |= bits_of(ascii_space) << shift;
        m.ends |= bits_of(ascii_ends) << shift;
        return;
    }
    const __m128i nel = _mm_and_si128(c2_lead, equal(b1, 0x85));
    const __m128i nbsp = _mm_and_si128(c2_lead, equal(b1, 0xA0));
    const __m128i ogham = _mm_and_si128(_mm_and_si128(e1, equal(b1, 0x9A)), equal(b2, 0x80));
    const __m128i e2_80 = _mm_and_si128(e2, b1_80);
    const __m128i separators = _mm_and_si128(e2_80, between(b2, 0xA8, 0xA9));
    const __m128i e2_spaces = _mm_and_si128(e2_80, _mm_or_si128(between(b2, 0x80, 0x8A), equal(b2, 0xAF)));
    const __m128i math_space = _mm_and_si128(_mm_and_si128(e2, equal(b1, 0x81)), equal(b2, 0x9F));
    const __m128i ideographic = _mm_and_si128(_mm_and_si128(e3, b1_80), equal(b2, 0x80));
    const __m128i space =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(ascii_space, nel), _mm_or_si128(nbsp, ogham)),
                     _mm_or_si128(_mm_or_si128(separators, e2_spaces), _mm_or_si128(math_space, ideographic)));
    m.space |= bits_of(space) << shift;
    m.ends |= bits_of(_mm_or_si128(ascii_ends, _mm_or_si128(nel, separators))) << shift;
}

// Bits that are in `generate`, or in `pass` with the nearest bit below that
// is not in `pass` being in `generate` (bit -1 being `carry`).
inline std::uint64_t carried(std::uint64_t generate, std::uint64_t pass, std::uint64_t carry)
{
    const std::uint64_t either = generate | pass;
    return generate | (((generate + either + carry) ^ either) & pass);
}

// Without a popcount instruction in the base instruction set the library
// call costs more than these few operations.
inline std::uint64_t bit_count(std::uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (x * 0x0101010101010101ULL) >> 56;
}

// Counts blocks of 64 bytes while three more bytes follow; returns the
// bytes taken. Built twice, the second time for processors with AVX2,
// whose three-operand forms save the register copies; the loader picks.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
std::size_t count_blocks(State& st, const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    std::uint64_t in_word = st.in_word;
    std::uint64_t after_cr = st.after_cr;
    for (; i + 64 + 3 <= n; i += 64) {
        BlockMasks m;
        const auto load = [&](unsigned k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k)); };
        const __m128i a = load(0), b = load(1), c = load(2), d = load(3);
        const __m128i all = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (bits_of(all) == 0) {
            for (unsigned k = 0; k < 4; ++k)
                classify16<true>(p + i + 16 * k, 16 * k, m);
        } else {
            for (unsigned k = 0; k < 4; ++k)
                classify16<false>(p + i + 16 * k, 16 * k, m);
        }
        // The LF of a CR LF pair: the last character before it was CR.
        const std::uint64_t cr_state = carried(m.kept & m.cr, ~m.kept, after_cr);
        const std::uint64_t pairs = m.lf & ((cr_state << 1) | after_cr);
        const std::uint64_t kept = m.kept & ~pairs;
        const std::uint64_t word = kept & ~m.space;
        const std::uint64_t word_state = carried(word, ~kept, in_word);
        const std::uint64_t starts = word & ~((word_state << 1) | in_word);
        st.words += bit_count(starts);
        st.chars += bit_count(kept);
        st.breaks += bit_count(kept & m.ends);
        if (kept)
            st.ends_in_break = (m.ends >> (63 - std::countl_zero(kept))) & 1;
        in_word = word_state >> 63;
        after_cr = cr_state >> 63;
    }
    st.in_word = in_word != 0;
    st.after_cr = after_cr != 0;
    return i;
}
#endif
}  // namespace

void TextCounter::feed(std::string_view bytes)
{
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    State st = state_;
    // Finish a sequence that the previous chunk cut.
    while (carry_size_ > 0 && n > 0) {
        unsigned char joined[8];
        const std::size_t extra = n < 4 ? n : 4;
        std::memcpy(joined, carry_, carry_size_);
        std::memcpy(joined + carry_size_, p, extra);
        const std::size_t took = take_sequence(st, joined, carry_size_ + extra);
        if (took == 0) {  // still cut: everything given joins the carry
            std::memcpy(carry_ + carry_size_, p, n);
            carry_size_ += n;
            state_ = st;
            return;
        }
        if (took >= carry_size_) {
            p += took - carry_size_;
            n -= took - carry_size_;
            carry_size_ = 0;
        } else {
            std::memmove(carry_, carry_ + took, carry_size_ - took);
            carry_size_ -= took;
        }
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    i = count_blocks(st, p, n);
#endif
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            // Long ASCII stretches go eight bytes at a time; a space between
            // two non-ASCII words is not worth setting that up for.
            if (n - i >= 16 && ascii_run(p + i, 8) == 8) {
                const std::size_t run = ascii_run(p + i, n - i);
                count_ascii(st, p + i, run);
                i += run;
            } else {
                count_ascii_byte(st, b);
                ++i;
            }
            continue;
        }
        // Well-formed two-, three- and four-byte sequences, the bulk of
        // non-ASCII text, without the general decoder's table.
        const auto cont = [&](std::size_t k) { return (p[i + k] & 0xC0) == 0x80; };
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && cont(1)) {
            count_code_point(st, static_cast<char32_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F)));
            i += 2;
            continue;
        }
        if ((b & 0xF0) == 0xE0 && i + 2 < n && cont(1) && cont(2)) {
            const auto cp = static_cast<char32_t>(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) |
                                                  (p[i + 2] & 0x3F));
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {  // no overlong forms or surrogates
                count_code_point(st, cp);
                i += 3;
                continue;
            }
        }
        if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && cont(1) && cont(2) && cont(3)) {
            const auto cp = static_cast<char32_t>(((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) |
                                                  ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F));
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                count_code_point(st, cp);
                i += 4;
                continue;
            }
        }
        const std::size_t took = take_sequence(st, p + i, n - i);
        if (took == 0) {
            carry_size_ = n - i;
            std::memcpy(carry_, p + i, carry_size_);
            break;
        }
        i += took;
    }
    state_ = st;
}

TextCounts TextCounter::finish()
{
    carry_size_ = 0;  // an unfinished sequence is dropped like any ill-formed one
    TextCounts counts;
    counts.chars = state_.chars;
    counts.words = state_.words;
    counts.lines = state_.breaks + (state_.chars > 0 && !state_.ends_in_break ? 1 : 0);
    return counts;
}

TextCounts count_text_file(const std::string& path)
{
    ContentFile file(path);
    const auto buffer = std::make_unique<char[]>(CHUNK_BYTES);
    TextCounter counter;
    while (const std::size_t got = file.read_full(buffer.get(), CHUNK_BYTES))
        counter.feed({buffer.get(), got});
    return counter.finish();
}

TextReading::TextReading(const std::string& path, ContentTap* tap)
    : file_(std::make_unique<ContentFile>(path, tap)), buffer_(std::make_unique<char[]>(CHUNK_BYTES))
{
    // The strict decoder takes no more bytes than characters are still
    // wanted, so it never judges a byte past the last character wanted.
    Utf8Decoder decoder(Utf8Mode::strict);
    std::string scrap;
    std::size_t chars = 0;
    while (chars < STRICT_PREFIX_CHARS) {
        const std::size_t got = file_->read_full(buffer_.get(), CHUNK_BYTES);
        if (got == 0) {
            try {
                decoder.finish();  // a sequence cut by the end of the file is a fault
            } catch (...) {
                strict_failure_ = std::current_exception();
            }
            counts_ = counter_.finish();
            file_.reset();
            strict_reach_.whole_file = true;
            return;
        }
        counter_.feed({buffer_.get(), got});
        try {
            for (std::size_t at = 0; at < got && chars < STRICT_PREFIX_CHARS;) {
                const std::size_t take = std::min(got - at, STRICT_PREFIX_CHARS - chars);
                scrap.clear();
                chars += decoder.feed({buffer_.get() + at, take}, scrap);
                at += take;
                strict_reach_.chars = chars;
                strict_reach_.bytes += take;
            }
        } catch (...) {
            strict_failure_ = std::current_exception();
            break;
        }
    }
}

TextReading::~TextReading() = default;
TextReading::TextReading(TextReading&&) noexcept = default;

const TextCounts& TextReading::counts()
{
    if (!counts_) {
        while (const std::size_t got = file_->read_full(buffer_.get(), CHUNK_BYTES)) {
            counter_.feed({buffer_.get(), got});
            file_->release_read_pages();
        }
        counts_ = counter_.finish();
        file_.reset();
    }
    return *counts_;
}

TextReading& shared_text_reading(FileContext& file)
{
    return file.shared<TextReading>([&] { return TextReading(file.path(), file.content_tap()); });
}

}  // namespace tavrel
