/*
 * Reads an EPUB's structure and, on request, its chapters. META-INF/container.xml names the
 * package document, which is walked once as a stream of tokens into metadata, manifest and spine;
 * the links between these are resolved afterwards, when all are known. Tags and checks both get
 * the result through epub_package. Chapters are read separately by parse_xhtml, which takes a
 * member path such as a manifest item holds. Most faults are thrown, but a spine entry the
 * manifest lacks is recorded in the package for the caller to judge.
 */
#include "formats/epub/epub_package.h"

#include "core/utf8.h"
#include "readers/xml_part_stream.h"
#include "readers/zip_archive.h"

#include <QXmlStreamReader>

#include <stdexcept>

namespace tavrel {
namespace {

std::string utf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Compares local names, so a prefixed attribute matches too. A missing attribute and an empty one
// both give an empty string.
std::string attribute_of(const QXmlStreamReader& reader, QLatin1StringView name)
{
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        if (attribute.name() == name)
            return utf8(attribute.value());
    return {};
}

// Characters held of one property at most.
constexpr std::size_t MAX_PROPERTY_CHARS = 1000;
// Deeper than any real chapter; a hostile one would otherwise cost a frame per level.
constexpr int MAX_XHTML_DEPTH = 512;

// The limit counts code points, not bytes, so a cut never splits a character. With 990 held and a
// limit of 1000, a piece of 25 characters adds its first 10.
void append_bounded(std::string& to, std::string_view piece, std::size_t limit)
{
    const std::size_t held = count_code_points(to);
    if (held < limit)
        to.append(piece.substr(0, code_point_prefix_length(piece, limit - held)));
}

// Works on bytes: "%20" becomes a space and "%C3%A9" the two UTF-8 bytes of one letter. A percent
// sign without two hex digits after it stays as it is.
std::string percent_decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The member an href names, relative to the folder of the document it is in.
std::string resolve(const std::string& base_folder, std::string_view href)
{
    // The fragment is cut before decoding, so an encoded "%23" stays part of the member's name.
    href = href.substr(0, href.find('#'));
    // A remote resource is not in the package; its empty path tells callers so.
    if (href.find("://") != std::string_view::npos)
        return {};
    // Folders are resolved by hand because ZIP member names are plain strings. From "OEBPS/text/",
    // the href "../img/a%20b.png" gives "OEBPS/img/a b.png".
    std::vector<std::string> parts;
    const std::string joined = href.starts_with('/') ? std::string(href.substr(1)) : base_folder + percent_decoded(href);
    std::size_t start = 0;
    while (start <= joined.size()) {
        const std::size_t end = std::min(joined.find('/', start), joined.size());
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root is dropped, so a path cannot climb out of the package.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // The last part ends at joined.size(), which puts start one past it and ends the loop.
        start = end + 1;
    }
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

// The message in what becomes the exception's text when the member is absent, so each caller words
// its own failure.
std::unique_ptr<XmlPartStream> open_required(const ZipArchive& zip, const std::string& name, const std::string& what)
{
    const auto index = zip.find(name);
    if (!index)
        throw std::runtime_error(what);
    return std::make_unique<XmlPartStream>(zip.open_entry(*index), name);
}

std::string rootfile_of(const ZipArchive& zip)
{
    const auto xml = open_required(zip, "META-INF/container.xml", "The package has no META-INF/container.xml");
    std::string path;
    for (;;) {
        const auto token = xml->next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        // The first package document with a path wins when the container offers several
        // renditions. The loop still runs to the end of the document, so the rest of the container
        // is parsed as well.
        if (path.empty() && token == QXmlStreamReader::StartElement &&
            xml->reader().name() == QLatin1StringView("rootfile") &&
            attribute_of(xml->reader(), QLatin1StringView("media-type")) == "application/oebps-package+xml")
            path = attribute_of(xml->reader(), QLatin1StringView("full-path"));
    }
    if (path.empty())
        throw std::runtime_error("META-INF/container.xml names no package document");
    return path;
}

EpubPackage read_package(FileContext& file)
{
    const ZipArchive& zip = zip_archive(file);
    EpubPackage package;
    package.opf_path = rootfile_of(zip);
    const auto xml = open_required(zip, package.opf_path, "The package document " + package.opf_path + " is missing");
    // Manifest hrefs are relative to the package document: "OEBPS/content.opf" gives "OEBPS/", and
    // a document at the root gives an empty folder.
    const std::string folder = package.opf_path.find('/') == std::string::npos
                                   ? std::string()
                                   : package.opf_path.substr(0, package.opf_path.rfind('/') + 1);
    std::string unique_identifier;
    std::string cover_id;
    // Points at value while a property's text is being gathered and is null otherwise, so white
    // space between elements is not collected.
    std::string* into = nullptr;
    std::string value;
    std::string identifier_id;
    std::string meta_property;  // a meta element's, kept for its end
    bool in_metadata = false;
    for (;;) {
        const auto token = xml->next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        const QXmlStreamReader& reader = xml->reader();
        const QStringView name = reader.name();
        if (token == QXmlStreamReader::StartElement) {
            // Depth 1 is the root element and depth 2 its sections, such as metadata, manifest and
            // spine.
            if (xml->depth() == 1) {
                package.version = attribute_of(reader, QLatin1StringView("version"));
                unique_identifier = attribute_of(reader, QLatin1StringView("unique-identifier"));
            } else if (xml->depth() == 2) {
                // Set anew at each section, so the start of the manifest ends the metadata.
                in_metadata = name == QLatin1StringView("metadata");
            }
            if (in_metadata && xml->depth() >= 3) {
                // An element nested in a property comes here too and discards the text gathered so
                // far.
                into = nullptr;
                value.clear();
                const QStringView ns = reader.namespaceUri();
                // Dublin Core elements are told by their namespace, so the prefix a book picks
                // does not matter.
                const bool dc = ns == QLatin1StringView("http://purl.org/dc/elements/1.1/");
                if (dc && name == QLatin1StringView("identifier"))
                    identifier_id = attribute_of(reader, QLatin1StringView("id"));
                if (dc || name == QLatin1StringView("meta"))
                    into = &value;
                meta_property = attribute_of(reader, QLatin1StringView("property"));
                // EPUB 2 marks its cover with a meta element whose content is a manifest id. The
                // manifest usually follows the metadata, so the id is kept and looked up after the
                // whole document is read.
                if (name == QLatin1StringView("meta") && attribute_of(reader, QLatin1StringView("name")) == "cover")
                    cover_id = attribute_of(reader, QLatin1StringView("content"));
            } else if (name == QLatin1StringView("item")) {
                if (package.manifest.size() >= MAX_EPUB_ITEMS)
                    xml->fail("the manifest lists more than " + std::to_string(MAX_EPUB_ITEMS) + " items");
                EpubItem item;
                item.id = attribute_of(reader, QLatin1StringView("id"));
                item.path = resolve(folder, attribute_of(reader, QLatin1StringView("href")));
                item.media_type = attribute_of(reader, QLatin1StringView("media-type"));
                item.properties = attribute_of(reader, QLatin1StringView("properties"));
                package.manifest.push_back(std::move(item));
            } else if (name == QLatin1StringView("itemref")) {
                if (package.spine.size() >= MAX_EPUB_ITEMS)
                    xml->fail("the spine lists more than " + std::to_string(MAX_EPUB_ITEMS) + " items");
                package.spine.push_back(attribute_of(reader, QLatin1StringView("idref")));
            }
        } else if (token == QXmlStreamReader::Characters) {
            // One property's text may come in several tokens, hence the appending.
            if (into)
                append_bounded(*into, utf8(xml->text_view()), MAX_PROPERTY_CHARS);
        } else if (token == QXmlStreamReader::EndElement && in_metadata && into && xml->depth() == 3) {
            into = nullptr;
            // The first value that is not empty wins: an empty title leaves its place to the next
            // one, and later titles are ignored.
            const auto first = [&](std::string& property) {
                if (property.empty())
                    property = value;
            };
            if (name == QLatin1StringView("title"))
                first(package.title);
            else if (name == QLatin1StringView("creator") && !value.empty() &&
                     package.creators.size() < MAX_EPUB_CREATORS)
                package.creators.push_back(value);
            else if (name == QLatin1StringView("language"))
                first(package.language);
            else if (name == QLatin1StringView("identifier")) {
                // The one the package names as its unique identifier wins.
                if (package.identifier.empty() || (!unique_identifier.empty() && identifier_id == unique_identifier))
                    package.identifier = value;
            } else if (name == QLatin1StringView("publisher"))
                first(package.publisher);
            else if (name == QLatin1StringView("date"))
                first(package.date);
            else if (name == QLatin1StringView("rights"))
                first(package.rights);
            else if (name == QLatin1StringView("meta") && meta_property == "dcterms:modified")
                first(package.modified);
        }
    }
    // Must come before the spine is checked below, because item() looks ids up here. Positions are
    // stored instead of pointers, so the index stays right when the package is moved or copied.
    for (std::size_t i = 0; i < package.manifest.size(); ++i)
        package.item_index.emplace(package.manifest[i].id, i);  // the first of an id wins
    for (const EpubItem& item : package.manifest) {
        // The padding makes the search match whole words: "svg cover-image" counts,
        // "cover-image-old" does not. An EPUB 3 property and an EPUB 2 cover id weigh the same, so
        // the first marked item with a path wins.
        const bool cover = (" " + item.properties + " ").find(" cover-image ") != std::string::npos ||
                           (!cover_id.empty() && item.id == cover_id);
        if (cover && package.cover_path.empty())
            package.cover_path = item.path;
    }
    // Only the first unknown idref is kept. It is not thrown here, so the tags of such a book can
    // still be shown while check_epub fails it.
    for (const std::string& idref : package.spine)
        if (!package.item(idref) && package.unknown_spine_item.empty())
            package.unknown_spine_item = idref.empty() ? "(no idref)" : idref;
    return package;
}

// Elements that break the text into lines, at their start and at their end. XHTML names are
// case-sensitive, so upper-case ones do not match.
bool block_element(QStringView name)
{
    static const QLatin1StringView BLOCKS[] = {
        QLatin1StringView("p"),  QLatin1StringView("div"), QLatin1StringView("h1"), QLatin1StringView("h2"),
        QLatin1StringView("h3"), QLatin1StringView("h4"),  QLatin1StringView("h5"), QLatin1StringView("h6"),
        QLatin1StringView("li"), QLatin1StringView("tr"),  QLatin1StringView("br"), QLatin1StringView("blockquote"),
        QLatin1StringView("section"), QLatin1StringView("pre"),
    };
    for (QLatin1StringView block : BLOCKS)
        if (name == block)
            return true;
    return false;
}

// The text of the XHTML entities books use most; others are left out.
std::string_view html_entity(QStringView name)
{
    struct Entity {
        QLatin1StringView name;
        std::string_view text;
    };
    static constexpr Entity ENTITIES[] = {
        {QLatin1StringView("nbsp"), "\u00a0"},   {QLatin1StringView("mdash"), "\u2014"},
        {QLatin1StringView("ndash"), "\u2013"},  {QLatin1StringView("hellip"), "\u2026"},
        {QLatin1StringView("lsquo"), "\u2018"},  {QLatin1StringView("rsquo"), "\u2019"},
        {QLatin1StringView("ldquo"), "\u201c"},  {QLatin1StringView("rdquo"), "\u201d"},
        {QLatin1StringView("copy"), "\u00a9"},   {QLatin1StringView("shy"), ""},
    };
    for (const Entity& entity : ENTITIES)
        if (name == entity.name)
            return entity.text;
    return {};
}

}  // namespace

// Null when no manifest item has the id. The pointer leads into manifest and goes stale when that
// vector changes.
const EpubItem* EpubPackage::item(const std::string& id) const
{
    const auto found = item_index.find(id);
    return found == item_index.end() ? nullptr : &manifest[found->second];
}

const EpubPackage& epub_package(FileContext& file)
{
    return file.shared<EpubPackage>([&] { return read_package(file); });
}

// With a null text this only proves the chapter well-formed; otherwise it also appends the body's
// text, a line for each block. Reaching max_chars stops the appending but not the parsing, so
// faults further on are still found.
void parse_xhtml(FileContext& file, const std::string& member, std::string* text, std::size_t max_chars)
{
    // Chapters may carry the XHTML document type, which package parts may
    // not, so they get a reader of their own; Qt never fetches an external
    // DTD and bounds the expansion of internal entities.
    const ZipArchive& zip = zip_archive(file);
    const auto index = zip.find(member);
    if (!index)
        throw std::runtime_error("The manifest item " + member + " is missing");
    const auto stream = zip.open_entry(*index);
    QXmlStreamReader reader;
    char buffer[64 * 1024];
    bool input_done = false;
    int depth = 0;
    int body_depth = 0;
    int skip_depth = 0;
    std::string line;
    // Counts what this call appends, line breaks included; text already present on entry is not
    // counted.
    std::size_t chars = 0;
    // Qt holds a token whole until it ends, so bytes fed without one coming
    // back are bounded as in every other package part.
    std::size_t pending = 0;
    // Ends the current line: runs of white space shrink to one space and blank lines vanish. It
    // writes through text, so it may run only when text is given.
    const auto flush = [&] {
        std::string collapsed;
        bool space = false;
        for (char c : line) {
            const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (white) {
                // A space is noted here and written before the next visible character, which drops
                // it at both ends: "  a \n b " becomes "a b".
                space = !collapsed.empty();
                continue;
            }
            if (space)
                collapsed += ' ';
            space = false;
            collapsed += c;
        }
        line.clear();
        if (collapsed.empty() || chars >= max_chars)
            return;
        if (!text->empty()) {
            *text += '\n';
            ++chars;
        }
        // The line break has used up a character already: with a limit of 10 and 4 held, it makes
        // 5, and 5 characters of the line still fit.
        const std::size_t take = code_point_prefix_length(collapsed, max_chars - std::min(chars, max_chars));
        text->append(collapsed.substr(0, take));
        chars += count_code_points(collapsed.substr(0, take));
    };
    const auto fail = [&](const std::string& what) {
        throw std::runtime_error(member + ": " + what + " (line " + std::to_string(reader.lineNumber()) + ")");
    };
    for (;;) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Qt reports a premature end whenever its input runs out in mid-document, and goes on
            // once more data is added. After the last byte has been fed, the same error means a
            // truncated chapter.
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !input_done) {
                if (pending > XML_TOKEN_BUDGET_BYTES)
                    fail("more than " + std::to_string(XML_TOKEN_BUDGET_BYTES >> 20) +
                         " MiB of XML without a complete token");
                const std::size_t got = stream->read(buffer, sizeof buffer);
                pending += got;
                if (got == 0) {
                    // The next premature end then falls through to the failure below instead of
                    // reading again.
                    input_done = true;
                    reader.addData(QByteArray());
                } else {
                    // This constructor copies the bytes, which matters because the next read
                    // overwrites buffer.
                    reader.addData(QByteArray(buffer, static_cast<qsizetype>(got)));
                }
                continue;
            }
            fail(reader.errorString().toStdString());
        }
        pending = 0;
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::StartElement) {
            // Depth is kept even when no text is wanted, since the nesting limit holds for both
            // uses.
            if (++depth > MAX_XHTML_DEPTH)
                fail("elements are nested too deeply");
            if (!text)
                continue;
            const QStringView name = reader.name();
            if (name == QLatin1StringView("body"))
                body_depth = depth;
            else if (!skip_depth && (name == QLatin1StringView("script") || name == QLatin1StringView("style")))
                skip_depth = depth;
            else if (body_depth && block_element(name))
                flush();
        } else if (token == QXmlStreamReader::EndElement) {
            if (text) {
                // Compared before depth is lowered, so an end tag sees the same depth as its start
                // tag. With html at 1 and body at 2, a script at 3 is skipped until the end tag at
                // 3. Zero means no such element is open and never matches, as depth is at least 1
                // here.
                if (depth == skip_depth)
                    skip_depth = 0;
                else if (body_depth && block_element(reader.name()))
                    flush();
                if (depth == body_depth) {
                    // Text standing directly in the body after its last block has no end tag of
                    // its own to flush it.
                    flush();
                    body_depth = 0;
                }
            }
            --depth;
        } else if (token == QXmlStreamReader::Characters && text && body_depth && !skip_depth &&
                   line.size() < 4 * max_chars) {
            // The size test above keeps a long stretch without block elements from growing line
            // without bound. It is made before adding, so the last token may exceed the limit.
            line += utf8(reader.text());
        } else if (token == QXmlStreamReader::EntityReference && text && body_depth && !skip_depth) {
            // The XHTML DTD is never read, so its entities arrive by name.
            line += html_entity(reader.name());
        }
    }
    // Reading to the end proves the member's CRC as well.
    while (stream->read(buffer, sizeof buffer) > 0) {
    }
}

}  // namespace tavrel
