/*
 * Builds the member list of a small EPUB 3 book from string templates, for tests to write to disk.
 * The text passed to chapter becomes a whole XHTML page, opf wraps metadata, manifest and spine
 * into a package document, and book joins both with fixed members. epub3 fills in the EPUB 3
 * constants, so a test supplies just the first chapter. The path in CONTAINER, the hrefs in the
 * manifest and the member names in book must agree, or a reader cannot walk from container to
 * chapter.
 */
#pragma once

// EPUB books written with libzip as book tools lay them out: a stored
// mimetype first, the container, the package document and the chapters.

#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <string>
#include <vector>

namespace epub_fixture {

// The full-path here must equal the name of the package member in book.
inline const std::string CONTAINER =
    "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

// The body goes in unescaped, so the caller passes well-formed markup. The title and the style
// rule put text outside the body, which a text extractor must not show.
inline std::string chapter(const std::string& body, bool doctype = false)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
           (doctype ? "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                      "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">"
                    : "") +
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title><style>p{}</style></head><body>" +
           body + "</body></html>";
}

// Two identifiers and two creators: the package's unique-identifier attribute names the id uid,
// which the first identifier carries and the second lacks.
inline const std::string EPUB3_METADATA =
    "<dc:identifier id=\"uid\">urn:uuid:12345678-1234-1234-1234-123456789abc</dc:identifier>"
    "<dc:identifier>isbn-other</dc:identifier>"
    "<dc:title>The Book</dc:title><dc:creator>Ann Author</dc:creator><dc:creator>Bob Writer</dc:creator>"
    "<dc:language>en</dc:language><dc:publisher>Press</dc:publisher><dc:date>2024-01-02</dc:date>"
    "<dc:rights>CC BY 4.0</dc:rights><meta property=\"dcterms:modified\">2024-02-03T04:05:06Z</meta>";

inline std::string opf(const std::string& version, const std::string& metadata, const std::string& manifest,
                       const std::string& spine)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"" +
           version + "\" unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
           metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>";
}

inline const std::string EPUB3_MANIFEST =
    "<item id=\"cover\" href=\"images/cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>"
    "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
    "<item id=\"titlepage\" href=\"title.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"c1\" href=\"text/chapter%201.xhtml\" media-type=\"application/xhtml+xml\"/>";
// The navigation page is in the manifest but not in this reading order.
inline const std::string EPUB3_SPINE = "<itemref idref=\"titlepage\"/><itemref idref=\"c1\"/>";

inline std::vector<fixture::ZipMember> book(const std::string& opf_xml, const std::string& first_chapter)
{
    // The cover has a PNG signature followed by filler, so it passes for a PNG by its first bytes
    // but does not decode.
    return {
        fixture::ZipMember("mimetype", "application/epub+zip").store(),
        fixture::ZipMember("META-INF/container.xml", CONTAINER),
        fixture::ZipMember("OEBPS/content.opf", opf_xml),
        fixture::ZipMember("OEBPS/images/cover.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p')),
        fixture::ZipMember("OEBPS/nav.xhtml", chapter("<nav><ol><li>One</li></ol></nav>")),
        fixture::ZipMember("OEBPS/title.xhtml", chapter("<div><img src=\"images/cover.png\" alt=\"\"/></div>")),
        fixture::ZipMember("OEBPS/text/chapter 1.xhtml", first_chapter),
    };
}

inline std::vector<fixture::ZipMember> epub3(const std::string& first_chapter)
{
    return book(opf("3.0", EPUB3_METADATA, EPUB3_MANIFEST, EPUB3_SPINE), first_chapter);
}

using fixture::write_zip_in;
using fixture::write_zip_in_first_deflated;

inline std::string long_chapter()
{
    std::string body = "<h1>Chapter One</h1>";
    // Runs of spaces, a line break and an inline element in each paragraph give whitespace
    // collapsing something to do.
    for (int i = 0; i < 200; ++i)
        body += "<p>Paragraph " + std::to_string(i) + " of the   first\nchapter, <em>with</em> words.</p>";
    return chapter(body, true);
}

}  // namespace epub_fixture
