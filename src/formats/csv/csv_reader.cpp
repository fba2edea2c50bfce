#include "formats/csv/csv_reader.h"

#include "core/content_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tavrel {
namespace {

constexpr std::size_t RAW_CHUNK = 64 * 1024;

enum class State { start_record, start_field, in_field, in_quoted, quote_in_quoted };

}  // namespace

CsvReader::CsvReader(const std::string& path, Utf8Mode mode)
    : file_(std::make_unique<ContentFile>(path)),
      decoder_(mode),
      raw_(std::make_unique<char[]>(RAW_CHUNK))
{
}

CsvReader::~CsvReader() = default;

// Decodes the next physical line (up to and with its CR or LF, or a whole
// raw chunk of a very long line) into text_. Every character of a physical
// line belongs to the record being read, so nothing is decoded that the
// caller has not asked for.
bool CsvReader::fill()
{
    text_.clear();
    pos_ = 0;
    while (text_.empty()) {
        if (raw_pos_ == raw_size_) {
            if (raw_done_)
                return false;
            raw_size_ = file_->read_full(raw_.get(), RAW_CHUNK);
            raw_pos_ = 0;
            if (raw_size_ == 0) {
                raw_done_ = true;
                decoder_.finish();
                return false;
            }
        }
        const char* begin = raw_.get() + raw_pos_;
        const std::size_t left = raw_size_ - raw_pos_;
        std::size_t take = left;
        if (const void* lf = std::memchr(begin, '\n', left))
            take = static_cast<std::size_t>(static_cast<const char*>(lf) - begin) + 1;
        if (const void* cr = std::memchr(begin, '\r', take))
            take = static_cast<std::size_t>(static_cast<const char*>(cr) - begin) + 1;
        decoder_.feed({begin, take}, text_);
        raw_pos_ += take;
    }
    return true;
}

void CsvReader::grow(std::size_t bytes, std::uint64_t start_line)
{
    record_bytes_ += bytes;
    if (record_bytes_ > MAX_RECORD_BYTES)
        throw std::runtime_error("CSV record starting at line " + std::to_string(start_line) +
                                 " is larger than 16 MiB");
}

bool CsvReader::next(std::vector<std::string>& fields)
{
    fields.clear();
    record_bytes_ = 0;
    const std::uint64_t start_line = line_;
    State state = State::start_record;
    for (;;) {
        if (pos_ == text_.size() && !fill())
            return state != State::start_record;  // a record open at the end ends there
        const char c = text_[pos_];
        switch (state) {
        case State::start_record:
            if (c == '\n') {  // a blank line: a record without fields
                ++pos_;
                ++line_;
                return true;
            }
            fields.emplace_back();
            state = State::start_field;
            break;
        case State::start_field:
            if (c == '"') {
                ++pos_;
                state = State::in_quoted;
            } else if (c == ',') {
                ++pos_;
                if (fields.size() >= MAX_FIELDS)
                    throw std::runtime_error("CSV record starting at line " +
                                             std::to_string(start_line) + " has more than " +
                                             std::to_string(MAX_FIELDS) + " fields");
                grow(1, start_line);
                fields.emplace_back();
            } else if (c == '\n') {
                ++pos_;
                ++line_;
                return true;
            } else {
                state = State::in_field;
            }
            break;
        case State::in_field: {
            // Quotes are ordinary here; the field runs to a comma or a line end.
            std::size_t end = pos_;
            while (end < text_.size() && text_[end] != ',' && text_[end] != '\n')
                ++end;
            grow(end - pos_, start_line);
            fields.back().append(text_, pos_, end - pos_);
            pos_ = end;
            if (pos_ < text_.size())
                state = State::start_field;  // the comma or line end is taken there
            break;
        }
        case State::in_quoted: {
            std::size_t end = text_.find('"', pos_);
            if (end == std::string::npos)
                end = text_.size();
            grow(end - pos_, start_line);
            line_ += static_cast<std::uint64_t>(
                std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                           text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            fields.back().append(text_, pos_, end - pos_);
            pos_ = end;
            if (pos_ < text_.size()) {
                ++pos_;
                state = State::quote_in_quoted;
            }
            break;
        }
        case State::quote_in_quoted:
            if (c == '"') {  // a doubled quote stands for one
                ++pos_;
                grow(1, start_line);
                fields.back().push_back('"');
                state = State::in_quoted;
            } else if (c == ',' || c == '\n') {
                state = State::start_field;
            } else {
                state = State::in_field;  // text after the closing quote is kept
            }
            break;
        }
    }
}

}  // namespace tavrel
