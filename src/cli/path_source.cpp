/*
 * Turns a list of names, held in memory or streamed from a descriptor, into the paths one shard
 * takes. PathSource::next pulls entries from either kind, numbers them and returns those whose
 * number falls to the shard. NameReader drops empty entries before they are numbered, so blank
 * lines shift no positions.
 */
#include "cli/path_source.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tavrel {

namespace {

bool whole_number(std::string_view text, std::uint64_t& value)
{
    // from_chars stops at the first character that is no digit, so "3x" parses as 3 and only the
    // check of `end` rejects it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<Shard> parse_shard(std::string_view text)
{
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    Shard shard;
    if (!whole_number(text.substr(0, slash), shard.index) || !whole_number(text.substr(slash + 1), shard.count) ||
        shard.count == 0 || shard.index >= shard.count)
        return std::nullopt;
    return shard;
}

NameReader::NameReader(const std::string& path, char separator)
{
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
        owned_ = true;
        // The list is read once from start to end.
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    entries_ = std::make_unique<DelimitedReader>(fd_, path == "-" ? "standard input" : path, separator, MAX_NAME);
}

NameReader::~NameReader()
{
    if (owned_)
        ::close(fd_);
}

bool NameReader::next(std::string& name)
{
    std::string_view entry;
    while (entries_->next(entry))
        if (!entry.empty()) {
            name.assign(entry);
            return true;
        }
    // For "a\nb" the loop returns a, and b, which has no separator after it, is found here.
    if (entries_->tail().empty())
        return false;
    name.assign(entries_->tail());
    entries_->take_tail();
    return true;
}

PathSource::PathSource(std::vector<WalkedFile> names, Shard shard) : names_(std::move(names)), shard_(shard) {}

PathSource::PathSource(std::unique_ptr<NameReader> reader, Shard shard) : reader_(std::move(reader)), shard_(shard)
{
}

bool PathSource::next(std::string& path, bool& walked)
{
    while (true) {
        const std::uint64_t position = position_;
        if (reader_) {
            if (!reader_->next(path))
                return false;
            walked = false;
        } else {
            if (position >= names_.size())
                return false;
            path = std::move(names_[position].path);
            walked = names_[position].walked;
        }
        // Skipped entries are counted too: shard 1/3 passes over position 0, returns 1, passes
        // over 2 and 3, and returns 4.
        ++position_;
        if (shard_.takes(position))
            return true;
    }
}

std::optional<std::uint64_t> PathSource::known_size() const
{
    if (reader_)
        return std::nullopt;
    // Moving paths out leaves names_ at its full size, so the answer stays the same during a run.
    // Ten names and three shares give share 0 four entries and the others three.
    return shard_.share_of(names_.size());
}

}  // namespace tavrel
