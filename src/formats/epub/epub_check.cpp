#include "formats/epub/epub_check.h"

#include "formats/epub/epub_package.h"
#include "formats/zip/zip_check.h"
#include "readers/zip_archive.h"

#include <cctype>
#include <set>
#include <vector>

namespace tavrel {

CheckOutcome check_epub(FileContext& file)
{
    Evidence proved;
    std::string warning = test_zip_members(file, &proved, "member");
    const auto fail = [&](const std::string& message) { throw FailureAfterEvidence(message, proved); };

    const ZipArchive& zip = zip_archive(file);
    // Readers know a book by its first bytes: the mimetype, uncompressed and
    // first. Packagers that rewrite ZIP files for reproducible builds sort
    // the members, and reading systems still open such a book from its
    // container file, so a misplaced or deflated mimetype is a note; one
    // naming another type says the file is no book.
    std::vector<std::string> notes;
    if (const auto mimetype = zip.find("mimetype")) {
        if (zip.read_entry(*mimetype, 256) != "application/epub+zip")
            fail("The book's mimetype member is not application/epub+zip");
        if (*mimetype != 0)
            notes.push_back("the mimetype member is not the book's first member");
        if (zip.entry(*mimetype).method != 0)
            notes.push_back("the mimetype member is compressed");
    } else {
        notes.push_back("the book has no mimetype member");
    }

    const EpubPackage* package = nullptr;
    try {
        package = &epub_package(file);
    } catch (const std::exception& error) {
        fail(error.what());
    }
    if (!package->unknown_spine_item.empty())
        fail("The spine names the item " + package->unknown_spine_item + ", which the manifest lacks");
    for (const EpubItem& item : package->manifest)
        if (!item.path.empty() && !zip.find(item.path))
            fail("The manifest item " + item.path + " is missing");
    std::set<std::string> parsed;
    for (const std::string& idref : package->spine) {
        const EpubItem& item = *package->item(idref);
        if (item.media_type != "application/xhtml+xml" || item.path.empty() || !parsed.insert(item.path).second)
            continue;
        try {
            parse_xhtml(file, item.path);
        } catch (const std::exception& error) {
            fail(error.what());
        }
    }
    CheckOutcome outcome = healthy("EPUB container structure valid.");
    for (const std::string& note : notes)
        warning += (warning.empty() ? "" : "; ") + note;
    if (!warning.empty())
        warning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(warning[0])));
    outcome.warning = std::move(warning);
    outcome.evidence = std::move(proved);
    if (!parsed.empty())
        outcome.evidence.detail += ", " + std::to_string(parsed.size()) + " XHTML spine item" +
                                   (parsed.size() == 1 ? "" : "s") + " well-formed";
    return outcome;
}

}  // namespace tavrel
