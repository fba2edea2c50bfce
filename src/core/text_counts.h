#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

class ContentFile;
class ContentTap;
class FileContext;

// Lines, words and characters of a text read as lenient UTF-8 with CR LF and
// lone CR turned into LF.
//   lines: characters that end a line (LF, VT, FF, FS, GS, RS, NEL, U+2028,
//          U+2029), plus one when the text is not empty and does not end
//          with one of them;
//   words: maximal runs of characters outside the whitespace set (U+0009 to
//          U+000D, U+001C to U+0020, NEL, NBSP, U+1680, U+2000 to U+200A,
//          U+2028, U+2029, U+202F, U+205F, U+3000);
//   chars: code points after the translation; a byte-order mark counts as
//          one, dropped bytes as none.
struct TextCounts {
    std::uint64_t lines = 0;
    std::uint64_t words = 0;
    std::uint64_t chars = 0;
};

// Counts a byte stream in one pass, chunk by chunk, without keeping the text.
// Gives the same counts as decoding the whole text first and counting it.
class TextCounter {
public:
    // A multi-byte sequence cut by the end of `bytes` waits for the next call.
    void feed(std::string_view bytes);
    // Ends the input (an unfinished sequence is dropped) and returns the counts.
    TextCounts finish();

    // What the count so far knows; public only for the counting steps.
    struct State {
        std::uint64_t breaks = 0;
        std::uint64_t words = 0;
        std::uint64_t chars = 0;
        bool in_word = false;
        bool after_cr = false;  // the last character kept was a CR
        bool ends_in_break = false;
    };

private:
    State state_;
    unsigned char carry_[4] = {};
    std::size_t carry_size_ = 0;
};

// Counts the file at `path` by 64 KiB chunks.
TextCounts count_text_file(const std::string& path);

// Characters at the start of a text file that must decode as strict UTF-8.
inline constexpr std::size_t STRICT_PREFIX_CHARS = 100000;

// One read of a text file for both the counts and the strict check of its
// start. Opening reads only as far as judging the first STRICT_PREFIX_CHARS
// characters takes, counting those bytes on the way; counts() reads the
// rest, so whichever step asks first, every byte is read once.
class TextReading {
public:
    // `tap`: see FileContext::content_tap.
    explicit TextReading(const std::string& path, ContentTap* tap = nullptr);
    ~TextReading();
    TextReading(TextReading&&) noexcept;
    TextReading& operator=(TextReading&&) = delete;

    // The strict decoder's fault within the first STRICT_PREFIX_CHARS
    // characters, or a cut sequence at the end of a shorter file; null when
    // there is none. Faults after those characters are not looked for.
    const std::exception_ptr& strict_failure() const { return strict_failure_; }
    // How far the strict judgement reached: characters decoded, the bytes
    // they took, and whether that was the whole file.
    struct StrictReach {
        std::uint64_t chars = 0;
        std::uint64_t bytes = 0;
        bool whole_file = false;
    };
    const StrictReach& strict_reach() const { return strict_reach_; }
    // Lenient counts of the whole file; reads what is left of it first.
    const TextCounts& counts();

private:
    std::unique_ptr<ContentFile> file_;
    std::unique_ptr<char[]> buffer_;
    TextCounter counter_;
    std::exception_ptr strict_failure_;
    StrictReach strict_reach_;
    std::optional<TextCounts> counts_;
};

// The context's file read once as text, for the text block and check.
TextReading& shared_text_reading(FileContext& file);

}  // namespace tavrel
