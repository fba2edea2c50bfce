/*
 * Tests the ZIP members first, then the package structure built on them, and stops at the first
 * fault. What the member test proved goes into the healthy outcome and into each failure raised
 * through fail.
 */
#include "formats/epub/epub_check.h"

#include "formats/epub/epub_package.h"
#include "formats/zip/zip_check.h"
#include "readers/zip_archive.h"

#include <set>
#include <vector>

namespace tavrel {

CheckOutcome check_epub(FileContext& file)
{
    Evidence proved;
    std::string warning = test_zip_members(file, &proved, "member");
    const auto fail = [&](const std::string& message) { throw FailureAfterEvidence(message, proved); };

    const ZipArchive& zip = zip_archive(file);
    const std::vector<std::string> notes = mimetype_member_notes(
        zip, "book", [](const std::string& type) { return type == "application/epub+zip"; },
        "The book's mimetype member is not application/epub+zip", fail);

    // A pointer, because the reference is obtained inside the try block; fail throws, so it is set
    // once the block is passed.
    const EpubPackage* package = nullptr;
    try {
        package = &epub_package(file);
    } catch (const std::exception& error) {
        fail(error.what());
    }
    if (!package->unknown_spine_item.empty())
        fail("The spine names the item " + package->unknown_spine_item + ", which the manifest lacks");
    // An item with an empty path, such as one with a remote href, has no member to look for.
    for (const EpubItem& item : package->manifest)
        if (!item.path.empty() && !zip.find(item.path))
            fail("The manifest item " + item.path + " is missing");
    std::set<std::string> parsed;
    for (const std::string& idref : package->spine) {
        // Each idref resolves here, since an unknown one has failed above.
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
    outcome.warning = package_warning(std::move(warning), notes);
    // The fail lambda refers to proved, so it is moved from after the last possible failure.
    outcome.evidence = std::move(proved);
    if (!parsed.empty())
        outcome.evidence.detail += ", " + std::to_string(parsed.size()) + " XHTML spine item" +
                                   (parsed.size() == 1 ? "" : "s") + " well-formed";
    return outcome;
}

}  // namespace tavrel
