/*
 * Turns the parsed package into EPUB tags, leaving out whatever the book does not state. The two
 * counts are written even when zero, because "0" is not an empty string.
 */
#include "formats/epub/epub_block.h"

#include "formats/epub/epub_package.h"

namespace tavrel {

void epub_block(FileContext& file, TagMap& tags)
{
    const EpubPackage& package = epub_package(file);
    // Creators share one tag: "A" and "B" become "A; B", and a book without creators gets no tag.
    std::string creators;
    for (const std::string& creator : package.creators)
        creators += (creators.empty() ? "" : "; ") + creator;
    const std::pair<const char*, std::string> VALUES[] = {
        {"EPUB:Title", package.title},
        {"EPUB:Creator", creators},
        {"EPUB:Language", package.language},
        {"EPUB:Identifier", package.identifier},
        {"EPUB:Publisher", package.publisher},
        {"EPUB:Date", package.date},
        {"EPUB:Modified", package.modified},
        {"EPUB:Rights", package.rights},
        {"EPUB:Version", package.version},
        {"EPUB:SpineItems", std::to_string(package.spine.size())},
        {"EPUB:ManifestItems", std::to_string(package.manifest.size())},
        {"EPUB:Cover", package.cover_path},
    };
    for (const auto& [key, value] : VALUES)
        if (!value.empty())
            tags.set(key, value);
}

}  // namespace tavrel
