/*
 * Turns raw bytes into valid UTF-8 text and converts between that text and single code points. A
 * file's chunks go from Utf8FileReader::next into a Utf8Decoder, which checks each sequence,
 * translates newlines and keeps a cut sequence and a pending CR between calls. The end must be
 * announced with finish(), or a sequence left incomplete is never judged. The whole-file and
 * prefix readers are loops over next(), while the code point functions work on text in memory and
 * share the lead-byte table with the decoder.
 */
#include "core/utf8.h"

#include "core/content_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace tavrel {
namespace {

constexpr std::size_t CHUNK_BYTES = 64 * 1024;

// Continuation bytes have the form 10xxxxxx, so 0xA9 masked with 0xC0 gives 0x80, while a lead
// such as 0xC3 gives 0xC0.
inline bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts and the allowed range of its
// second byte (RFC 3629 table 2); 0 for a byte that cannot start one.
struct Lead {
    int continuation_bytes;
    unsigned char second_low;
    unsigned char second_high;
};

inline Lead lead_of(unsigned char c)
{
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
    // 0x80.
    if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
    if (c == 0xE0) return {2, 0xA0, 0xBF};           // no overlong forms
    // 0xED lies inside the 0xE1 to 0xEF range tested next, so its narrower limit has to be tested
    // first.
    if (c == 0xED) return {2, 0x80, 0x9F};           // no surrogates
    if (c >= 0xE1 && c <= 0xEF) return {2, 0x80, 0xBF};
    if (c == 0xF0) return {3, 0x90, 0xBF};           // no overlong forms
    if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF};
    if (c == 0xF4) return {3, 0x80, 0x8F};           // nothing above U+10FFFF
    return {0, 0, 0};
}

}  // namespace

// Strict mode leaves by exception, so callers need no result to check; in lenient mode the call
// returns and the caller skips the bytes itself.
void Utf8Decoder::reject(std::uint64_t offset, const char* reason, unsigned byte)
{
    if (mode_ == Utf8Mode::lenient)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "Invalid UTF-8 at byte offset %llu: %s 0x%02X",
                  static_cast<unsigned long long>(offset), reason, byte);
    throw std::runtime_error(text);
}

std::size_t Utf8Decoder::feed(std::string_view bytes, std::string& out)
{
    if (carry_.empty())
        return decode(bytes, out);
    // Rare: a sequence split between two chunks. Glue the pieces.
    std::string joined = std::move(carry_);
    // A moved-from string has no guaranteed content, and decode() may store a new carry here, so
    // it is emptied explicitly. offset_ already points at the first carried byte, which is also
    // the first byte of the joined text, so reported offsets stay right.
    carry_.clear();
    joined.append(bytes);
    return decode(joined, out);
}

std::size_t Utf8Decoder::decode(std::string_view s, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    std::size_t chars = 0;
    // Text is never longer than its bytes, so one reservation covers the whole call.
    out.reserve(out.size() + n);
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (translate_newlines_) {
                if (c == '\r') {
                    out.push_back('\n');
                    ++chars;
                    // The flag outlives the call: when a chunk ends in CR and the next begins with
                    // LF, the pair still gives one LF.
                    after_cr_ = true;
                    ++i;
                    continue;
                }
                if (c == '\n' && after_cr_) {  // the LF of a CR LF pair
                    after_cr_ = false;
                    ++i;
                    continue;
                }
            }
            // The byte at i is taken without a further test, so the loop always advances. Without
            // newline translation a CR stops the scan below, and is then copied here as the first
            // byte of the next run.
            std::size_t j = i + 1;
            // Eight bytes at a time while none has its high bit set or is CR.
            while (j + 8 <= n) {
                // Copying into an integer avoids an unaligned read through a cast pointer.
                std::uint64_t x;
                std::memcpy(&x, p + j, 8);
                // The XOR turns each CR byte into zero, and the subtraction then sets the high bit
                // of a zero byte: 0x0D becomes 0x00, then 0xFF. OR-ing in x also catches non-ASCII
                // bytes, and the byte loop below finds the exact place to stop.
                const std::uint64_t cr = x ^ 0x0D0D0D0D0D0D0D0DULL;
                if ((x | ((cr - 0x0101010101010101ULL) & ~cr)) & 0x8080808080808080ULL)
                    break;
                j += 8;
            }
            while (j < n && p[j] < 0x80 && p[j] != '\r')
                ++j;
            out.append(s.data() + i, j - i);
            chars += j - i;
            after_cr_ = false;
            i = j;
            continue;
        }
        const Lead lead = lead_of(c);
        if (lead.continuation_bytes == 0) {
            reject(offset_ + i, is_continuation(c) ? "stray continuation byte" : "invalid start byte", c);
            ++i;  // dropped bytes leave a pending CR pending
            continue;
        }
        int k = 1;
        bool broken = false;
        for (; k <= lead.continuation_bytes; ++k) {
            // The bytes seen so far have passed their range checks, so the carry is a valid
            // beginning of one to three bytes. Advancing offset_ by i only leaves it at the first
            // of them.
            if (i + k >= n) {
                // Wait for the next chunk; finish() judges what never came.
                carry_.assign(s.data() + i, n - i);
                offset_ += i;
                return chars;
            }
            const unsigned char b = p[i + k];
            // Only the second byte has a range that depends on the lead; later ones may be any
            // continuation byte.
            const unsigned char low = k == 1 ? lead.second_low : 0x80;
            const unsigned char high = k == 1 ? lead.second_high : 0xBF;
            if (b < low || b > high) {
                broken = true;
                break;
            }
        }
        if (broken) {
            reject(offset_ + i, "invalid sequence starting with byte", c);
            // k counts the lead and the continuation bytes accepted before the bad one, which is
            // read afresh. For E2 82 41, k is 2: E2 82 is dropped and 41 is kept as the letter A.
            i += static_cast<std::size_t>(k);  // drop the maximal ill-formed part
            continue;
        }
        out.append(s.data() + i, static_cast<std::size_t>(lead.continuation_bytes) + 1);
        ++chars;
        after_cr_ = false;
        i += static_cast<std::size_t>(lead.continuation_bytes) + 1;
    }
    offset_ += n;
    return chars;
}

void Utf8Decoder::finish()
{
    if (carry_.empty())
        return;
    const auto first = static_cast<unsigned char>(carry_[0]);
    // The offset is saved and the carry cleared before reject(), which may throw, so the decoder
    // is left without the judged bytes.
    const std::uint64_t at = offset_;
    offset_ += carry_.size();
    carry_.clear();
    reject(at, "truncated sequence at end of data starting with byte", first);
}

Utf8FileReader::Utf8FileReader(const std::string& path, Utf8Mode mode, ContentTap* tap)
    : file_(std::make_unique<ContentFile>(path, tap)),
      decoder_(mode),
      buffer_(std::make_unique<char[]>(CHUNK_BYTES))
{
}

Utf8FileReader::~Utf8FileReader() = default;

// True means that bytes were read, not that text was added: a chunk may hold only dropped bytes or
// part of a sequence. Callers must therefore end on the result, not on unchanged text.
bool Utf8FileReader::next(std::string& out, std::size_t* chars)
{
    if (chars)
        *chars = 0;
    if (done_)
        return false;
    const std::size_t got = file_->read_full(buffer_.get(), CHUNK_BYTES);
    bytes_read_ += got;
    file_->release_read_pages();
    if (got == 0) {
        // Set before finish(), which throws in strict mode on a cut sequence; a later call then
        // returns false instead of reading again.
        done_ = true;
        decoder_.finish();
        return false;
    }
    const std::size_t added = decoder_.feed({buffer_.get(), got}, out);
    if (chars)
        *chars = added;
    return true;
}

std::uint64_t Utf8FileReader::file_size() const
{
    // Asking the open descriptor rather than the path gives the size of the file being read, even
    // if the path now names another one.
    struct stat st {};
    if (::fstat(file_->descriptor(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), "fstat");
    return static_cast<std::uint64_t>(st.st_size);
}

std::string read_text_file(const std::string& path, Utf8Mode mode)
{
    // No 64-bit size exceeds this limit, so neither size test can refuse the file.
    return read_text_file(path, mode, UINT64_MAX, {});
}

std::string read_text_file(const std::string& path, Utf8Mode mode, std::uint64_t max_bytes,
                           const std::string& too_large)
{
    Utf8FileReader reader(path, mode);
    const std::uint64_t size = reader.file_size();
    if (size > max_bytes)
        throw std::runtime_error(too_large);
    // Decoding never makes text longer than its bytes; a chunk more covers
    // a file that grows a little while it is read.
    std::string text;
    text.reserve(static_cast<std::size_t>(size) + CHUNK_BYTES);
    // The limit is on file bytes, not on decoded text, and a file of exactly max_bytes passes.
    // Growth is noticed after the chunk that crosses the limit.
    while (reader.next(text))
        if (reader.bytes_read() > max_bytes)
            throw std::runtime_error(too_large);
    return text;
}

std::string read_text_prefix(const std::string& path, Utf8Mode mode, std::size_t max_chars,
                             std::uint64_t max_bytes)
{
    Utf8FileReader reader(path, mode);
    std::string text;
    std::size_t total = 0;
    std::size_t added = 0;
    // Whole chunks are decoded, so total may pass max_chars and strict mode also throws for a
    // fault beyond it in the last chunk read. Stopping before the end of the file skips finish(),
    // so a sequence cut by the last chunk is not reported.
    while (total < max_chars && reader.bytes_read() < max_bytes && reader.next(text, &added))
        total += added;
    if (total > max_chars)
        text.resize(code_point_prefix_length(text, max_chars));
    return text;
}

std::string decode_utf8(std::string_view bytes, Utf8Mode mode)
{
    Utf8Decoder decoder(mode, false);
    std::string text;
    decoder.feed(bytes, text);
    // Needed for strict mode to throw when the bytes end inside a sequence.
    decoder.finish();
    return text;
}

std::size_t count_code_points(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += !is_continuation(static_cast<unsigned char>(c));
    return count;
}

std::size_t code_point_prefix_length(std::string_view text, std::size_t count)
{
    // The cut falls at the lead byte that follows the wanted code points. For the bytes 61 C3 A9
    // 62 and a count of 2, 61 and C3 are counted, A9 is passed over, and 62 gives the length 3.
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!is_continuation(static_cast<unsigned char>(text[at])) && seen++ == count)
            return at;
    return text.size();
}

char32_t next_code_point(std::string_view text, std::size_t& at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char c = p[at];
    if (c < 0x80) {
        ++at;
        return c;
    }
    const Lead lead = lead_of(c);
    const std::size_t length = static_cast<std::size_t>(lead.continuation_bytes) + 1;
    // The length test comes first so that the loop never reads past the end; its subtraction
    // relies on `at` being inside the text.
    bool well_formed = lead.continuation_bytes > 0 && text.size() - at >= length;
    for (std::size_t k = 1; well_formed && k < length; ++k) {
        const unsigned char b = p[at + k];
        well_formed = k == 1 ? b >= lead.second_low && b <= lead.second_high : is_continuation(b);
    }
    if (!well_formed) {
        ++at;
        return 0xFFFD;
    }
    // The lead keeps 5, 4 or 3 value bits for sequences of 2, 3 or 4 bytes.
    char32_t code_point = c & (0x7F >> length);
    // Each further byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    for (std::size_t k = 1; k < length; ++k)
        code_point = (code_point << 6) | (p[at + k] & 0x3F);
    at += length;
    return code_point;
}

void append_utf8(std::string& out, char32_t code_point)
{
    // Replaced before the length is chosen, so U+FFFD takes the three-byte branch.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        code_point = 0xFFFD;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        // U+20AC splits into 0x2, 0x02 and 0x2C, giving E2 82 AC.
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

}  // namespace tavrel
