/*
 * Cuts the bytes of a descriptor into entries at a separator. The unread bytes lie from begin_ to
 * end_ in one buffer; next() searches them and calls fill() for more when no separator is left. An
 * entry is a view into that buffer, whose bytes fill() may move or reallocate.
 */
#include "cli/delimited_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace tavrel {

DelimitedReader::DelimitedReader(int fd, std::string name, char separator, std::size_t max_entry,
                                 std::size_t chunk)
    : fd_(fd), name_(std::move(name)), separator_(separator), max_entry_(max_entry), chunk_(chunk), buffer_(chunk)
{
}

void DelimitedReader::fill()
{
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // At least half a chunk stays free for the read: with a chunk of 8 and 5 bytes held, 3 are
    // free, so the buffer grows to 16.
    if (buffer_.size() - end_ < chunk_ / 2)
        buffer_.resize(std::max(buffer_.size() * 2, end_ + chunk_));
    while (true) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot read " + name_ + ": " + std::strerror(errno));
        if (n == 0)
            eof_ = true;
        end_ += static_cast<std::size_t>(n);
        return;
    }
}

bool DelimitedReader::next(std::string_view& entry)
{
    while (true) {
        const char* start = buffer_.data() + begin_;
        const auto* found =
            static_cast<const char*>(std::memchr(start + scanned_, separator_, end_ - begin_ - scanned_));
        if (found) {
            const auto length = static_cast<std::size_t>(found - start);
            if (length > max_entry_)
                break;
            entry = std::string_view(start, length);
            begin_ += length + 1;
            offset_ += length + 1;
            scanned_ = 0;
            return true;
        }
        // Searched bytes are not searched again after fill(), which keeps a long entry from
        // costing a new pass per read.
        scanned_ = end_ - begin_;
        if (scanned_ > max_entry_)
            break;
        if (eof_)
            return false;
        fill();
    }
    throw std::runtime_error(name_ + ": an entry longer than " + std::to_string(max_entry_) +
                             " bytes at byte " + std::to_string(offset_));
}

}  // namespace tavrel
