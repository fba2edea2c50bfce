#pragma once

#include "core/file_context.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// The document statistics of meta.xml, each as the file writes it; an
// attribute that is absent leaves its value empty.
struct OdfStatistics {
    std::string pages, paragraphs, words, characters, tables, cells, images, objects;
};

// The properties of meta.xml as written, dates too; absent ones are empty.
struct OdfMeta {
    std::string title, subject, creator, initial_creator, creation_date, date, generator, language;
    std::vector<std::string> keywords;
    OdfStatistics statistics;
};

// What content.xml holds, as much of it as a preview shows.
struct OdfContent {
    enum class Kind { other, text, spreadsheet, presentation };
    Kind kind = Kind::other;
    // The text's paragraphs and headings, one a line; the slide titles.
    std::string text;
    // The first sheet's first rows, trailing empty cells left out.
    std::vector<std::vector<std::string>> rows;
};

// meta.xml of the file's package; nothing when the package has none.
// Throws with the parser's message when it is not well-formed.
std::optional<OdfMeta> read_odf_meta(FileContext& file);

// The parts of content.xml a preview shows, read only as far as they need.
OdfContent read_odf_content(FileContext& file);

// The media types a package's mimetype member may hold.
bool known_odf_media_type(const std::string& media_type);

}  // namespace tavrel
