#pragma once

#include "core/file_context.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrel {

// Manifest items and spine entries a package document may list, each: no
// real book comes near, and beyond it the names alone would fill memory.
inline constexpr std::size_t MAX_EPUB_ITEMS = 1'000'000;
// Creators kept; further ones are not shown.
inline constexpr std::size_t MAX_EPUB_CREATORS = 100;

struct EpubItem {
    std::string id;
    std::string path;  // the ZIP member its href names; empty for a remote resource
    std::string media_type;
    std::string properties;
};

// The package document (OPF) the container names, read once per file.
struct EpubPackage {
    std::string opf_path;
    std::string version;
    std::string title, language, identifier, publisher, date, modified, rights;
    std::vector<std::string> creators;
    std::vector<EpubItem> manifest;
    std::vector<std::string> spine;  // idrefs, in reading order
    std::string cover_path;          // the cover image's member, when one is named
    // A spine idref that no manifest item has, if any.
    std::string unknown_spine_item;

    const EpubItem* item(const std::string& id) const;
    // Manifest positions by id, so that a long spine costs no scan per entry.
    std::unordered_map<std::string, std::size_t> item_index;
};

// Throws when the container or the package document is missing or not
// well-formed.
const EpubPackage& epub_package(FileContext& file);

// Reads a member to its end as XML, throwing with the parser's message when
// it is not well-formed. `text`, when given, receives the visible text of
// its body, paragraphs one a line, up to `max_chars` characters.
void parse_xhtml(FileContext& file, const std::string& member, std::string* text = nullptr,
                 std::size_t max_chars = 0);

}  // namespace tavrel
