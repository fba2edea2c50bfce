#pragma once

#include "cli/delimited_reader.h"
#include "cli/file_walk.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// One machine's share of a list: entry i of the list belongs to share
// i mod count. Fixed by position alone, so every machine that reads the same
// list agrees on it without talking to the others, and shares 0 .. count-1
// together take every entry exactly once.
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t count = 1;

    bool takes(std::uint64_t position) const { return position % count == index; }
    // How many of a list's `entries` this share takes.
    std::uint64_t share_of(std::uint64_t entries) const
    {
        return entries / count + (index < entries % count ? 1 : 0);
    }
};

// "K/N" with 0 <= K < N; nothing for any other text.
std::optional<Shard> parse_shard(std::string_view text);

// The names in a list file, one per line or separated by NUL bytes as
// `find -print0` writes them, read as a stream. Names are bytes, taken as
// they are (no trimming, no decoding); an empty entry (a blank line) names
// nothing and is not counted. A last line without its newline is a name.
class NameReader {
public:
    // Longer entries are no file name.
    static constexpr std::size_t MAX_NAME = 65536;

    // `path` "-" reads standard input. Throws with a message when the file
    // cannot be opened.
    NameReader(const std::string& path, char separator);
    ~NameReader();
    NameReader(const NameReader&) = delete;
    NameReader& operator=(const NameReader&) = delete;

    // The next name, or false at the end. Throws on a read error and on an
    // entry longer than MAX_NAME.
    bool next(std::string& name);

private:
    int fd_ = -1;
    bool owned_ = false;
    std::unique_ptr<DelimitedReader> entries_;
};

// The files of one run, one at a time and in list order: the command line's
// names (walked with -r), or a list file's; with a shard only the entries
// it takes.
class PathSource {
public:
    PathSource(std::vector<WalkedFile> names, Shard shard);
    PathSource(std::unique_ptr<NameReader> reader, Shard shard);

    // The next path of this run's share, or false when it is done;
    // `walked` says whether a folder walk found it (a link found so stands
    // for itself) rather than a name given.
    bool next(std::string& path, bool& walked);
    bool next(std::string& path)
    {
        bool walked = false;
        return next(path, walked);
    }
    // The number of the share's entries when it is known before reading
    // (names on the command line), for the progress line; else nothing.
    std::optional<std::uint64_t> known_size() const;

private:
    std::vector<WalkedFile> names_;
    std::unique_ptr<NameReader> reader_;
    Shard shard_;
    std::uint64_t position_ = 0;  // of the next entry in the whole list
};

}  // namespace tavrel
