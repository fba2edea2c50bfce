#include "formats/odf/odf_check.h"

#include "formats/odf/odf_package.h"
#include "formats/zip/zip_check.h"
#include "readers/xml_part_stream.h"
#include "readers/zip_archive.h"

#include <set>
#include <stdexcept>

namespace tavrel {
namespace {

// The part names the manifest lists, read as a stream.
std::set<std::string> manifest_paths(const ZipArchive& zip, std::uint64_t index)
{
    std::set<std::string> paths;
    XmlPartStream xml(zip.open_entry(index), "META-INF/manifest.xml");
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token != QXmlStreamReader::StartElement || xml.reader().name() != QLatin1StringView("file-entry"))
            continue;
        for (const QXmlStreamAttribute& attribute : xml.reader().attributes())
            if (attribute.name() == QLatin1StringView("full-path"))
                paths.insert(attribute.value().toString().toStdString());
    }
    return paths;
}

}  // namespace

CheckOutcome check_odf(FileContext& file)
{
    // The members' CRCs and local headers first, so that what follows reads
    // only parts already proved sound.
    Evidence proved;
    std::string warning = test_zip_members(file, &proved, "part");
    const auto fail = [&](const std::string& message) { throw FailureAfterEvidence(message, proved); };

    const ZipArchive& zip = zip_archive(file);
    // Readers tell the type from the first bytes of the file, so the
    // mimetype member must come first and uncompressed.
    if (zip.entry_count() == 0 || decoded_name(zip.entry(0), NameRule::language_flag) != "mimetype")
        fail("The package does not begin with its mimetype member");
    const ZipEntry& mimetype = zip.entry(0);
    if (mimetype.method != 0)
        fail("The package's mimetype member is compressed");
    const std::string media_type = zip.read_entry(0, 256);
    if (!known_odf_media_type(media_type))
        fail("The package's mimetype member names no OpenDocument type");

    const auto manifest = zip.find("META-INF/manifest.xml");
    if (!manifest)
        fail("The package has no META-INF/manifest.xml");
    const std::set<std::string> listed = manifest_paths(zip, *manifest);
    for (const ZipEntry& entry : zip.entries()) {
        const std::string name = decoded_name(entry, NameRule::language_flag);
        // The mimetype and everything under META-INF describe the package
        // rather than belong to it; folders are implied by their parts.
        if (name == "mimetype" || name.starts_with("META-INF/") || name.ends_with('/'))
            continue;
        if (!listed.contains(name))
            fail("The manifest does not list the part " + name);
    }
    CheckOutcome outcome = healthy("OpenDocument package structure valid.");
    outcome.warning = std::move(warning);
    outcome.evidence = std::move(proved);
    return outcome;
}

}  // namespace tavrel
