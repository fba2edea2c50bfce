#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrel {

// An insertion-ordered map of text keys to text values. Replacing a value keeps
// the key where it was first written, which is what every view relies on.
class TagMap {
public:
    using Entry = std::pair<std::string, std::string>;

    void set(const std::string& key, std::string value);
    const std::string* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const TagMap& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

// "{Group}:{Name}" split at the first colon; a key without one is "General".
struct KeyParts {
    std::string_view group;
    std::string_view name;
};
KeyParts split_key(std::string_view key);

}  // namespace tavrel
