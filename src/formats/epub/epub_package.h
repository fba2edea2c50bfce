#pragma once

#include "core/file_context.h"

#include <string>
#include <vector>

namespace tavrel {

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
