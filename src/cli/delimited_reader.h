#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// Entries of a file that ends each one with a separator byte (a newline, a
// NUL), read a buffer at a time: a file of a hundred million entries costs
// the memory of its longest entry, never of the file.
class DelimitedReader {
public:
    // Reads `fd`, which the caller keeps open; `name` is for messages. An
    // entry longer than `max_entry` bytes throws: reading a wrong file must
    // end with a message, not with the whole file in memory.
    // `chunk` is what one read asks for: smaller where many files are read
    // side by side.
    DelimitedReader(int fd, std::string name, char separator, std::size_t max_entry,
                    std::size_t chunk = std::size_t(1) << 20);

    // The next entry, without its separator, valid until the next call; false
    // at the end of the file. Bytes after the last separator are no entry:
    // see `tail()`. Throws on a read error.
    bool next(std::string_view& entry);
    // Offset just past the last entry returned.
    std::uint64_t offset() const { return offset_; }
    // At the end: the bytes after the last separator (a torn last entry, or
    // a last line without its newline), and taking them as an entry.
    std::string_view tail() const { return {buffer_.data() + begin_, end_ - begin_}; }
    void take_tail()
    {
        offset_ += end_ - begin_;
        begin_ = end_;
        scanned_ = 0;
    }
    const std::string& name() const { return name_; }

private:
    void fill();

    int fd_;
    std::string name_;
    char separator_;
    std::size_t max_entry_;
    std::size_t chunk_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t scanned_ = 0;  // bytes after begin_ known to hold no separator
    bool eof_ = false;
    std::uint64_t offset_ = 0;
};

}  // namespace tavrel
