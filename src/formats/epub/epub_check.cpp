#include "formats/epub/epub_check.h"

#include "formats/epub/epub_package.h"
#include "formats/zip/zip_check.h"
#include "readers/zip_archive.h"

#include <set>

namespace tavrel {

CheckOutcome check_epub(FileContext& file)
{
    Evidence proved;
    std::string warning = test_zip_members(file, &proved, "member");
    const auto fail = [&](const std::string& message) { throw FailureAfterEvidence(message, proved); };

    const ZipArchive& zip = zip_archive(file);
    // Readers know a book by its first bytes: the mimetype, uncompressed.
    if (zip.entry_count() == 0 || decoded_name(zip.entry(0), NameRule::language_flag) != "mimetype")
        fail("The book does not begin with its mimetype member");
    if (zip.entry(0).method != 0)
        fail("The book's mimetype member is compressed");
    if (zip.read_entry(0, 256) != "application/epub+zip")
        fail("The book's mimetype member is not application/epub+zip");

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
    outcome.warning = std::move(warning);
    outcome.evidence = std::move(proved);
    if (!parsed.empty())
        outcome.evidence.detail += ", " + std::to_string(parsed.size()) + " XHTML spine item" +
                                   (parsed.size() == 1 ? "" : "s") + " well-formed";
    return outcome;
}

}  // namespace tavrel
