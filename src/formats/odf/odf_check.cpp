#include "formats/odf/odf_check.h"

#include "formats/odf/odf_package.h"
#include "formats/zip/zip_check.h"
#include "readers/xml_part_stream.h"
#include "readers/zip_archive.h"

#include <set>
#include <vector>
#include <stdexcept>

namespace tavrel {
namespace {

// Parts a manifest may list, as many as a ZIP may hold members: past it the
// names alone would fill memory.
constexpr std::size_t MAX_MANIFEST_ENTRIES = MAX_ZIP_MEMBERS;

// A name's part after its prefix, whether or not the prefix was resolved.
QStringView local_name(QStringView name)
{
    return name.sliced(name.lastIndexOf(u':') + 1);
}

// The part names the manifest lists, read as a stream.
std::set<std::string> manifest_paths(const ZipArchive& zip, std::uint64_t index)
{
    std::set<std::string> paths;
    XmlPartStream xml(zip.open_entry(index), "META-INF/manifest.xml", DoctypeRule::external_only,
                      Namespaces::ignored);
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token != QXmlStreamReader::StartElement ||
            local_name(xml.reader().name()) != QLatin1StringView("file-entry"))
            continue;
        for (const QXmlStreamAttribute& attribute : xml.reader().attributes())
            if (local_name(attribute.name()) == QLatin1StringView("full-path")) {
                if (paths.size() >= MAX_MANIFEST_ENTRIES)
                    xml.fail("the manifest lists more than " + std::to_string(MAX_MANIFEST_ENTRIES) + " parts");
                paths.insert(attribute.value().toString().toStdString());
            }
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
    const std::vector<std::string> notes = mimetype_member_notes(
        zip, "package", [](const std::string& type) { return known_odf_media_type(type); },
        "The package's mimetype member names no OpenDocument type", fail);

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
    outcome.warning = package_warning(std::move(warning), notes);
    outcome.evidence = std::move(proved);
    return outcome;
}

}  // namespace tavrel
