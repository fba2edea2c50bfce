/*
 * The vector keeps the entries in order and the index maps each key to its position there.
 * Positions stay valid because entries are never removed or moved.
 */
#include "core/tag_map.h"

namespace tavrel {

void TagMap::set(const std::string& key, std::string value)
{
    if (auto it = index_.find(key); it != index_.end()) {
        entries_[it->second].second = std::move(value);
        return;
    }
    // The size before appending is the new entry's position.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
}

const std::string* TagMap::find(std::string_view key) const
{
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

KeyParts split_key(std::string_view key)
{
    const auto colon = key.find(':');
    if (colon == std::string_view::npos)
        return {"General", key};
    return {key.substr(0, colon), key.substr(colon + 1)};
}

}  // namespace tavrel
