/*
 * Builds small OpenDocument packages for tests out of string pieces. content() and meta() wrap a
 * fragment in its XML root, package() adds the mimetype and a manifest() and returns the members
 * in archive order, and the zip writers brought in below put that list on disk. Fragments are
 * pasted in unescaped, so a caller supplies well-formed XML, or deliberately broken text when a
 * parse failure is wanted.
 */
#pragma once

// OpenDocument packages written with libzip the way office suites lay them
// out: a stored mimetype first, the XML parts, the manifest last.

#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <string>
#include <vector>

namespace odf_fixture {

// TAVREL_TEST_DATA has to be defined as a string literal, because it is joined to the folder name
// by literal concatenation.
inline const std::string DATA = TAVREL_TEST_DATA "/odf/";

// Both XML roots carry these declarations, so a fragment can use the prefixes without declaring
// them; a further prefix has to be added here first.
inline const std::string OFFICE_NS =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";

inline std::string content(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + OFFICE_NS +
           " office:version=\"1.3\"><office:body>" + body + "</office:body></office:document-content>";
}

inline std::string meta(const std::string& properties)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta " + OFFICE_NS +
           " office:version=\"1.3\"><office:meta>" + properties + "</office:meta></office:document-meta>";
}

// The entry for "/" carries the media type of the package as a whole, while each listed part is
// entered as text/xml.
inline std::string manifest(const std::string& media_type, const std::vector<std::string>& parts)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
                      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
                      "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" + media_type + "\"/>";
    for (const std::string& part : parts)
        xml += "<manifest:file-entry manifest:full-path=\"" + part + "\" manifest:media-type=\"text/xml\"/>";
    return xml + "</manifest:manifest>";
}

// A whole package: the members in order, the manifest naming all of them.
inline std::vector<fixture::ZipMember> package(const std::string& media_type, const std::string& content_xml,
                                               const std::string& meta_xml = meta(""))
{
    // The mimetype member goes first and uncompressed. The manifest is given only the two XML
    // parts, so a new member has to be added to that list as well as to this one.
    return {
        fixture::ZipMember("mimetype", media_type).store(),
        fixture::ZipMember("content.xml", content_xml),
        fixture::ZipMember("meta.xml", meta_xml),
        fixture::ZipMember("META-INF/manifest.xml", manifest(media_type, {"content.xml", "meta.xml"})),
    };
}

using fixture::write_zip_in;
using fixture::write_zip_in_first_deflated;

inline const std::string TEXT_TYPE = "application/vnd.oasis.opendocument.text";
inline const std::string PRESENTATION_TYPE = "application/vnd.oasis.opendocument.presentation";
inline const std::string SPREADSHEET_TYPE = "application/vnd.oasis.opendocument.spreadsheet";

}  // namespace odf_fixture
