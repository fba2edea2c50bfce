#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavrel {

class ContentFile;
class ContentTap;

// Strict: a sequence that is not well-formed UTF-8 (RFC 3629) throws.
// Lenient: the bytes of each ill-formed sequence are dropped.
enum class Utf8Mode { strict, lenient };

// Turns bytes into valid UTF-8 text chunk by chunk, with CR LF and lone CR
// translated to LF. A leading byte-order mark is kept as U+FEFF.
class Utf8Decoder {
public:
    explicit Utf8Decoder(Utf8Mode mode, bool translate_newlines = true)
        : mode_(mode), translate_newlines_(translate_newlines) {}

    // Decodes `bytes`, appending text to `out`; returns the code points added.
    // An incomplete sequence at the end waits for the next call.
    std::size_t feed(std::string_view bytes, std::string& out);
    // Ends the input: an incomplete sequence left over is ill-formed.
    void finish();

private:
    std::size_t decode(std::string_view bytes, std::string& out);
    void reject(std::uint64_t offset, const char* reason, unsigned byte);

    Utf8Mode mode_;
    bool translate_newlines_;
    std::string carry_;
    std::uint64_t offset_ = 0;  // file offset of the next byte fed
    bool after_cr_ = false;
};

// A file read as text by fixed-size chunks.
class Utf8FileReader {
public:
    // `tap`: see FileContext::content_tap.
    Utf8FileReader(const std::string& path, Utf8Mode mode, ContentTap* tap = nullptr);
    ~Utf8FileReader();
    Utf8FileReader(const Utf8FileReader&) = delete;
    Utf8FileReader& operator=(const Utf8FileReader&) = delete;

    // Appends the text of the next chunk; false once the file is exhausted.
    // Returns the code points appended through `chars` when given.
    bool next(std::string& out, std::size_t* chars = nullptr);
    // Bytes taken from the file so far.
    std::uint64_t bytes_read() const { return bytes_read_; }
    // The file's size as the file system reports it now.
    std::uint64_t file_size() const;

private:
    std::unique_ptr<ContentFile> file_;
    Utf8Decoder decoder_;
    std::unique_ptr<char[]> buffer_;
    bool done_ = false;
    std::uint64_t bytes_read_ = 0;
};

// The whole file as text, in a buffer reserved once at the file's size.
std::string read_text_file(const std::string& path, Utf8Mode mode);
// The same, refusing a file of more than `max_bytes` with `too_large` as the
// message before anything is read (and should it grow while being read).
std::string read_text_file(const std::string& path, Utf8Mode mode, std::uint64_t max_bytes,
                           const std::string& too_large);
// At most the first `max_chars` code points of the file as text; reads only
// as many chunks as that takes, and stops after about `max_bytes` bytes even
// when lenient decoding has dropped so much that fewer characters came out.
std::string read_text_prefix(const std::string& path, Utf8Mode mode, std::size_t max_chars,
                             std::uint64_t max_bytes = UINT64_MAX);

// Decodes bytes held in memory (EXIF strings, ZIP comments) as they stand:
// no newline translation, which belongs to reading files as text.
std::string decode_utf8(std::string_view bytes, Utf8Mode mode);

// Number of code points in valid UTF-8 text.
std::size_t count_code_points(std::string_view text);

// Length in bytes of the first `count` code points of UTF-8 text (all of it
// when it holds fewer), so that a cut there never splits a sequence. Stray
// continuation bytes go with what precedes them.
std::size_t code_point_prefix_length(std::string_view text, std::size_t count);

// The code point of the sequence that starts at `at`, moving `at` past it. A
// byte that starts no well-formed sequence reads as U+FFFD and moves `at` by
// that byte alone, so an ill-formed run gives one U+FFFD per byte, as Qt's
// decoder (QString::fromUtf8) gives them. `at` must be before the end.
char32_t next_code_point(std::string_view text, std::size_t& at);

// Appends one code point as UTF-8. A surrogate or a value above U+10FFFF has
// no UTF-8 form and is written as U+FFFD, so the text stays valid.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tavrel
