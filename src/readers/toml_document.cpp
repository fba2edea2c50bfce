#include "readers/toml_document.h"

#include <toml++/toml.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace tavrel {

std::vector<std::string> toml_top_level_keys(std::string_view text)
{
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        const toml::source_position at = error.source().begin;
        std::string message(error.description());
        if (at)
            message += " (line " + std::to_string(at.line) + ", column " +
                       std::to_string(at.column) + ")";
        throw std::runtime_error(message);
    }
    // The table iterates in sorted order; the text order comes back from
    // where each key was written. A key defined only implicitly (by a
    // dotted key or a table header) carries the position of that use.
    struct Placed {
        toml::source_index line;
        toml::source_index column;
        std::string name;
    };
    std::vector<Placed> keys;
    keys.reserve(document.size());
    for (const auto& [key, node] : document) {
        toml::source_position at = key.source().begin;
        if (!at)
            at = node.source().begin;
        keys.push_back({at.line, at.column, std::string(key.str())});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Placed& a, const Placed& b) {
        return std::tie(a.line, a.column) < std::tie(b.line, b.column);
    });
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (Placed& key : keys)
        names.push_back(std::move(key.name));
    return names;
}

}  // namespace tavrel
