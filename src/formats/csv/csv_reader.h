#pragma once

#include "core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

class ContentFile;

// Records of a CSV file, one at a time: comma delimiter, double-quote
// quoting, a doubled quote inside a quoted field standing for one quote.
// The file is decoded as UTF-8 (strict or lenient) with CR LF and lone CR
// read as LF; a quoted field may hold line breaks. A blank line is a record
// with no fields.
//
// Malformed quoting is read the way Python's csv module reads it: a quote
// inside an unquoted field is an ordinary character; text after the closing
// quote of a quoted field is appended to the field, which then goes on
// unquoted; a quoted field still open at the end of the file ends there.
//
// The file is read and decoded line by line on demand, so a strict decoding
// failure is raised only when a record that is asked for reaches the bad
// bytes; later lines are never looked at. A record larger than
// MAX_RECORD_BYTES of text or with more than MAX_FIELDS fields throws, so a
// hostile file (one open quote, a line of commas) cannot exhaust memory.
class CsvReader {
public:
    static constexpr std::size_t MAX_RECORD_BYTES = 16 * 1024 * 1024;
    static constexpr std::size_t MAX_FIELDS = 1024 * 1024;

    CsvReader(const std::string& path, Utf8Mode mode);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Replaces `fields` with the next record's fields; false at the end of
    // the file. Throws on a decoding failure or a record beyond the limits.
    bool next(std::vector<std::string>& fields);

private:
    bool fill();
    void grow(std::size_t bytes, std::uint64_t start_line);

    std::unique_ptr<ContentFile> file_;
    Utf8Decoder decoder_;
    std::unique_ptr<char[]> raw_;
    std::size_t raw_pos_ = 0;
    std::size_t raw_size_ = 0;
    bool raw_done_ = false;
    std::string text_;       // decoded text not yet parsed from pos_
    std::size_t pos_ = 0;
    std::uint64_t line_ = 1;  // line of the next character
    std::size_t record_bytes_ = 0;
};

}  // namespace tavrel
