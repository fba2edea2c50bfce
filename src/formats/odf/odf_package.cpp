/*
 * Reads OpenDocument packages: the properties in meta.xml, and as much of content.xml as a preview
 * shows. Both readers open their part through open_part and pull tokens from an XML stream, so no
 * document tree is built. read_odf_content finds the body element and hands the same stream,
 * already inside that element, to the reader for text, sheets or slides. Those readers keep their
 * place by element depth, with 0 meaning "not inside one", and stop at the body's end or once the
 * preview is full.
 */
#include "formats/odf/odf_package.h"

#include "core/text_counts.h"
#include "core/utf8.h"
#include "model/preview_plan.h"
#include "readers/xml_part_stream.h"
#include "readers/zip_archive.h"

#include <algorithm>

namespace tavrel {
namespace {

std::string utf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Columns a preview row keeps at most; a repeat count cannot widen it past this.
constexpr std::size_t MAX_COLUMNS = 256;
// The text of one cell or title, held only this far.
constexpr std::size_t MAX_CELL_CHARS = 1000;

// The limit counts code points of the whole target, not bytes of the piece: with 998 held and a
// limit of 1000, at most two more characters are added. The cut falls between code points, so the
// result stays valid UTF-8.
void append_bounded(std::string& to, std::string_view piece, std::size_t limit)
{
    const std::size_t held = count_code_points(to);
    if (held >= limit)
        return;
    to.append(piece.substr(0, code_point_prefix_length(piece, limit - held)));
}

// Blanks around a property are the writer's indentation (OpenOffice.org 2
// ends its generator with a line break and the next line's spaces).
void trim_blanks(std::string& text)
{
    // The end is trimmed first and the start may not pass it, so a text of blanks alone leaves
    // both at 0 and becomes empty.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t end = text.size();
    while (end > 0 && blank(text[end - 1]))
        --end;
    std::size_t start = 0;
    while (start < end && blank(text[start]))
        ++start;
    text = text.substr(start, end - start);
}

// The number a repeat attribute gives, 1 when absent or unreadable.
std::size_t repeat_count(const QXmlStreamReader& reader, QLatin1StringView name, std::size_t cap)
{
    // Names are compared without their prefix, and the first match decides. With a cap of 256, "3"
    // gives 3, "5000" gives 256, and "0" or "abc" gives 1.
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        if (attribute.name() == name) {
            bool ok = false;
            const qulonglong value = attribute.value().toULongLong(&ok);
            return ok && value > 0 ? static_cast<std::size_t>(std::min<qulonglong>(value, cap)) : 1;
        }
    return 1;
}

// The first attribute with this local name, whatever its prefix; an absent one and an empty one
// both give an empty string.
std::string attribute_of(const QXmlStreamReader& reader, QLatin1StringView name)
{
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        if (attribute.name() == name)
            return utf8(attribute.value());
    return {};
}

// Characters that inline elements stand for inside a paragraph.
void inline_element(const QXmlStreamReader& reader, std::string& text)
{
    // A "s" element stands for a run of spaces: a "c" of 3 adds three, no "c" adds one, and the
    // cap of 100 keeps a huge count from filling memory. Other elements add nothing themselves;
    // their text arrives as Characters tokens.
    const QStringView name = reader.name();
    if (name == QLatin1StringView("tab"))
        text += '\t';
    else if (name == QLatin1StringView("line-break"))
        text += '\n';
    else if (name == QLatin1StringView("s"))
        text.append(repeat_count(reader, QLatin1StringView("c"), 100), ' ');
}

// Elements inside paragraphs whose text is not the paragraph's own.
bool hidden(QStringView name)
{
    return name == QLatin1StringView("annotation") || name == QLatin1StringView("note") ||
           name == QLatin1StringView("tracked-changes");
}

// A null result means the package lacks the part, which callers treat as an ordinary case rather
// than an error.
std::unique_ptr<XmlPartStream> open_part(const ZipArchive& zip, const std::string& name)
{
    const auto index = zip.find(name);
    if (!index)
        return nullptr;
    return std::make_unique<XmlPartStream>(zip.open_entry(*index), name, DoctypeRule::external_only);
}

// Collects paragraphs and headings until the preview limit or the end of the element at
// body_depth. Each one is built up separately in a buffer and joined to the content only when it
// closes, since only then is it known whether it holds a word.
void read_text(XmlPartStream& xml, int body_depth, OdfContent& content)
{
    std::size_t chars = 0;
    int paragraph_depth = 0;  // depth of the paragraph being read, 0 outside one
    int skip_depth = 0;
    std::string paragraph;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            return;
        const int depth = xml.depth();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.reader().name();
            // Starts inside a hidden element are passed over, so skip_depth keeps the depth of the
            // outermost one and only that element's end clears it.
            if (skip_depth)
                continue;
            // This test comes before the paragraph test, so a hidden element outside any
            // paragraph, such as tracked changes ahead of the text, keeps its own paragraphs out
            // too.
            if (hidden(name))
                skip_depth = depth;
            else if (!paragraph_depth && (name == QLatin1StringView("p") || name == QLatin1StringView("h")))
                paragraph_depth = depth;
            else if (paragraph_depth)
                inline_element(xml.reader(), paragraph);
        } else if (token == QXmlStreamReader::Characters) {
            if (paragraph_depth && !skip_depth)
                append_bounded(paragraph, utf8(xml.text_view()), PREVIEW_TEXT_CHARS);
        } else if (token == QXmlStreamReader::EndElement) {
            // An element's end reports the same depth as its start, so equal depths mean the
            // element that set the mark is closing. Real depths start at 1, so a mark of 0 matches
            // nothing.
            if (depth == skip_depth) {
                skip_depth = 0;
            } else if (depth == paragraph_depth) {
                paragraph_depth = 0;
                // Blank paragraphs only space the page; the preview skips
                // them, as it does a word document's, by the same word count.
                TextCounter counter;
                counter.feed(paragraph);
                if (counter.finish().words > 0) {
                    // The line break goes before each paragraph but the first, so "A" and "B" give
                    // "A\nB" with no break at the end. It counts towards the limit.
                    std::string line = (content.text.empty() ? "" : "\n") + paragraph;
                    append_bounded(content.text, line, PREVIEW_TEXT_CHARS);
                    chars = count_code_points(content.text);
                }
                paragraph.clear();
                if (chars >= PREVIEW_TEXT_CHARS)
                    return;
            } else if (depth == body_depth) {
                return;
            }
        }
    }
}

// Builds the first table's rows. A cell's text is gathered until the cell closes, then copied into
// the row by its repeat count; a closed row is copied into the content in the same way.
void read_sheet(XmlPartStream& xml, int body_depth, OdfContent& content)
{
    int table_depth = 0;
    std::size_t row_number = 0;
    std::vector<std::string> row;
    std::size_t row_repeat = 1;
    std::string cell;
    std::size_t cell_repeat = 1;
    bool in_cell = false;
    bool cell_has_paragraph = false;
    int skip_depth = 0;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            return;
        const int depth = xml.depth();
        const QStringView name = xml.reader().name();
        if (token == QXmlStreamReader::StartElement) {
            if (skip_depth)
                continue;
            // Nothing counts until the first table opens; its depth then marks where reading ends.
            if (!table_depth) {
                if (name == QLatin1StringView("table"))
                    table_depth = depth;
            } else if (name == QLatin1StringView("table-row")) {
                row.clear();
                // The repeat count stands on the row's start tag, so it is kept until the row
                // closes. The cap loses nothing, as no more rows than that are shown.
                row_repeat = repeat_count(xml.reader(), QLatin1StringView("number-rows-repeated"),
                                          PREVIEW_TABLE_ROWS);
            } else if (name == QLatin1StringView("table-cell") || name == QLatin1StringView("covered-table-cell")) {
                in_cell = true;
                cell.clear();
                cell_has_paragraph = false;
                cell_repeat = repeat_count(xml.reader(), QLatin1StringView("number-columns-repeated"), MAX_COLUMNS);
            } else if (in_cell && hidden(name)) {
                skip_depth = depth;
            } else if (in_cell && name == QLatin1StringView("p")) {
                // Paragraphs of one cell are parted by a line break, put before the second and
                // later ones: "a" and "b" give "a\nb".
                if (cell_has_paragraph)
                    cell += '\n';
                cell_has_paragraph = true;
            } else if (in_cell) {
                inline_element(xml.reader(), cell);
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (in_cell && !skip_depth)
                append_bounded(cell, utf8(xml.text_view()), MAX_CELL_CHARS);
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == skip_depth) {
                skip_depth = 0;
            } else if (in_cell && (name == QLatin1StringView("table-cell") ||
                                   name == QLatin1StringView("covered-table-cell"))) {
                in_cell = false;
                // A cell "x" repeated twice and then "y" give x, x, y. Empty cells are copied too,
                // so that later cells keep their column; the width check stops at MAX_COLUMNS over
                // the whole row, not per cell.
                for (std::size_t i = 0; i < cell_repeat && row.size() < MAX_COLUMNS; ++i)
                    row.push_back(cell);
            } else if (table_depth && name == QLatin1StringView("table-row")) {
                // Sheets pad their rows with runs of empty cells up to the
                // last column; those are not the sheet's content.
                while (!row.empty() && row.back().empty())
                    row.pop_back();
                // Empty rows use up the row limit but are not stored: an empty row repeated five
                // times moves row_number on by five and adds nothing. A sheet's long run of blank
                // rows thus ends the reading instead of being walked through.
                for (std::size_t i = 0; i < row_repeat && row_number < PREVIEW_TABLE_ROWS; ++i, ++row_number)
                    if (!row.empty())
                        content.rows.push_back(row);
                if (row_number >= PREVIEW_TABLE_ROWS)
                    return;
            } else if (depth == table_depth || depth == body_depth) {
                return;  // only the first sheet is shown
            }
        }
    }
}

// Writes one numbered line for each page, such as "2. Budget". The number counts every page,
// titled or not, and the line is written when the page closes, because the title frame may stand
// anywhere within it.
void read_slides(XmlPartStream& xml, int body_depth, OdfContent& content)
{
    int page_depth = 0;
    int title_depth = 0;
    std::string page_name;
    std::string title;
    bool titled = false;
    bool title_paragraph = false;
    std::size_t slides = 0;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            return;
        const int depth = xml.depth();
        const QStringView name = xml.reader().name();
        if (token == QXmlStreamReader::StartElement) {
            // The page's name is taken now, while its start tag is the current token; it is needed
            // only at the page's end, if no title text was found.
            if (!page_depth && name == QLatin1StringView("page")) {
                page_depth = depth;
                page_name = attribute_of(xml.reader(), QLatin1StringView("name"));
                title.clear();
                titled = false;
            } else if (page_depth && !title_depth && !titled && name == QLatin1StringView("frame") &&
                       attribute_of(xml.reader(), QLatin1StringView("class")) == "title") {
                title_depth = depth;
                title_paragraph = false;
            } else if (title_depth && name == QLatin1StringView("p")) {
                // Paragraphs of a title are joined by a space, not a line break, as each slide
                // takes one line.
                if (title_paragraph)
                    title += ' ';
                title_paragraph = true;
            } else if (title_depth) {
                inline_element(xml.reader(), title);
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (title_depth)
                append_bounded(title, utf8(xml.text_view()), MAX_CELL_CHARS);
        } else if (token == QXmlStreamReader::EndElement) {
            // The title frame lies inside the page, so its end comes first and the text is
            // complete when the page closes.
            if (depth == title_depth) {
                title_depth = 0;
                titled = true;
            } else if (depth == page_depth) {
                page_depth = 0;
                // A slide without a title frame is named by its page.
                std::replace(title.begin(), title.end(), '\n', ' ');
                const std::string& shown = title.empty() ? page_name : title;
                ++slides;
                std::string line = (content.text.empty() ? "" : "\n") + std::to_string(slides) + ". " + shown;
                append_bounded(content.text, line, PREVIEW_TEXT_CHARS);
                if (count_code_points(content.text) >= PREVIEW_TEXT_CHARS)
                    return;
            } else if (depth == body_depth) {
                return;
            }
        }
    }
}

}  // namespace

// check_odf passes this to its test of the mimetype member. The match is exact, so a different
// case or a trailing line break makes a type unknown.
bool known_odf_media_type(const std::string& media_type)
{
    static const std::string KNOWN[] = {
        "application/vnd.oasis.opendocument.text",
        "application/vnd.oasis.opendocument.text-template",
        "application/vnd.oasis.opendocument.text-master",
        "application/vnd.oasis.opendocument.text-master-template",
        "application/vnd.oasis.opendocument.text-web",
        "application/vnd.oasis.opendocument.spreadsheet",
        "application/vnd.oasis.opendocument.spreadsheet-template",
        "application/vnd.oasis.opendocument.presentation",
        "application/vnd.oasis.opendocument.presentation-template",
        "application/vnd.oasis.opendocument.graphics",
        "application/vnd.oasis.opendocument.graphics-template",
        "application/vnd.oasis.opendocument.chart",
        "application/vnd.oasis.opendocument.chart-template",
        "application/vnd.oasis.opendocument.formula",
        "application/vnd.oasis.opendocument.formula-template",
        "application/vnd.oasis.opendocument.image",
        "application/vnd.oasis.opendocument.image-template",
        "application/vnd.oasis.opendocument.base",
    };
    return std::find(std::begin(KNOWN), std::end(KNOWN), media_type) != std::end(KNOWN);
}

// Walks meta.xml once, pointing "into" at the string that takes the text of the open property.
// Properties not in the table leave it null, so their text is dropped.
std::optional<OdfMeta> read_odf_meta(FileContext& file)
{
    const auto xml = open_part(zip_archive(file), "meta.xml");
    if (!xml)
        return std::nullopt;
    OdfMeta meta;
    std::string* into = nullptr;  // the property whose text is being read
    std::string keyword;
    bool in_meta = false;
    for (;;) {
        const auto token = xml->next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        const QStringView name = xml->reader().name();
        if (token == QXmlStreamReader::StartElement) {
            // The root element has depth 1, "meta" 2 and the properties 3. Checking depth as well
            // as name keeps a deeper element with a property's name from being taken for one.
            if (xml->depth() == 2 && name == QLatin1StringView("meta"))
                in_meta = true;
            if (!in_meta || xml->depth() != 3)
                continue;
            struct Property {
                QLatin1StringView name;
                std::string* value;
            };
            // The pointers lead into meta and the local keyword, both of which outlive the loop,
            // so "into" stays valid after this table goes out of scope.
            const Property PROPERTIES[] = {
                {QLatin1StringView("title"), &meta.title},
                {QLatin1StringView("subject"), &meta.subject},
                {QLatin1StringView("creator"), &meta.creator},
                {QLatin1StringView("initial-creator"), &meta.initial_creator},
                {QLatin1StringView("creation-date"), &meta.creation_date},
                {QLatin1StringView("date"), &meta.date},
                {QLatin1StringView("generator"), &meta.generator},
                {QLatin1StringView("language"), &meta.language},
                {QLatin1StringView("keyword"), &keyword},
            };
            for (const Property& property : PROPERTIES)
                if (name == property.name)
                    into = property.value;
            // All keywords share one buffer. Without the clearing, "red" followed by "blue" would
            // store "redblue" as the second.
            if (into == &keyword)
                keyword.clear();
            // The statistics are attributes of this one element, not text, so they are read at its
            // start tag. They stay strings just as the file writes them; no number is parsed.
            if (name == QLatin1StringView("document-statistic")) {
                OdfStatistics& s = meta.statistics;
                const Property COUNTS[] = {
                    {QLatin1StringView("page-count"), &s.pages},
                    {QLatin1StringView("paragraph-count"), &s.paragraphs},
                    {QLatin1StringView("word-count"), &s.words},
                    {QLatin1StringView("character-count"), &s.characters},
                    {QLatin1StringView("table-count"), &s.tables},
                    {QLatin1StringView("cell-count"), &s.cells},
                    {QLatin1StringView("image-count"), &s.images},
                    {QLatin1StringView("object-count"), &s.objects},
                };
                for (const QXmlStreamAttribute& attribute : xml->reader().attributes())
                    for (const Property& count : COUNTS)
                        if (attribute.name() == count.name)
                            *count.value = utf8(attribute.value());
            }
        } else if (token == QXmlStreamReader::Characters) {
            // One property's text may come as several Characters tokens, so each is appended;
            // trimming must wait for the end tag, or blanks between the pieces would be lost.
            if (into)
                append_bounded(*into, utf8(xml->text_view()), MAX_CELL_CHARS);
        } else if (token == QXmlStreamReader::EndElement) {
            if (into && xml->depth() == 3) {
                trim_blanks(*into);
                // Keywords are stored after trimming, so one made only of blanks is dropped.
                if (into == &keyword && !keyword.empty())
                    meta.keywords.push_back(keyword);
                // Cleared at the property's end so that the indentation before the next one is not
                // added to it.
                into = nullptr;
            }
            if (xml->depth() == 2 && name == QLatin1StringView("meta"))
                in_meta = false;
        }
    }
    return meta;
}

// A package without content.xml, or with a body of some other kind such as a drawing, gives
// Kind::other with no text and no rows.
OdfContent read_odf_content(FileContext& file)
{
    OdfContent content;
    const auto xml = open_part(zip_archive(file), "content.xml");
    if (!xml)
        return content;
    for (;;) {
        const auto token = xml->next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        // office:document-content / office:body / office:text and its kin.
        if (token != QXmlStreamReader::StartElement || xml->depth() != 3)
            continue;
        const QStringView name = xml->reader().name();
        if (name == QLatin1StringView("text")) {
            content.kind = OdfContent::Kind::text;
            // The 3 is the depth of the body element just opened; the reader returns when an
            // element at that depth ends.
            read_text(*xml, 3, content);
        } else if (name == QLatin1StringView("spreadsheet")) {
            content.kind = OdfContent::Kind::spreadsheet;
            read_sheet(*xml, 3, content);
        } else if (name == QLatin1StringView("presentation")) {
            content.kind = OdfContent::Kind::presentation;
            read_slides(*xml, 3, content);
        } else {
            continue;
        }
        // The first body found is the only one read, and the rest of the part is not parsed.
        break;
    }
    return content;
}

}  // namespace tavrel
