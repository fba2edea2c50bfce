#include "readers/document_reader.h"

#include "readers/xml_part_stream.h"

#include <stdexcept>

namespace tavrel {
namespace {

// Paragraph text kept in memory at most; a document past it is refused
// rather than exhausting memory (no real document comes near).
constexpr std::size_t MAX_TEXT_BYTES = 256u * 1024 * 1024;

// The elements the reader tells apart; every other one is `other`.
enum class Tag { other, document, body, p, r, t, tab, br, cr, sectPr, pPr, alternate_content, hidden };

// Names are compared in place, without making a string of each element's.
Tag tag_of(QStringView name)
{
    struct Known {
        QLatin1StringView name;
        Tag tag;
    };
    // Elements whose content is not the paragraph's own visible text are
    // "hidden": run properties, deleted or moved-away runs, field
    // instructions and text boxes anchored in a run. Paragraph properties
    // are hidden too, but a section break is found inside them.
    static constexpr Known KNOWN[] = {
        {QLatin1StringView("r"), Tag::r},           {QLatin1StringView("t"), Tag::t},
        {QLatin1StringView("p"), Tag::p},           {QLatin1StringView("tab"), Tag::tab},
        {QLatin1StringView("br"), Tag::br},         {QLatin1StringView("cr"), Tag::cr},
        {QLatin1StringView("pPr"), Tag::pPr},       {QLatin1StringView("rPr"), Tag::hidden},
        {QLatin1StringView("sectPr"), Tag::sectPr}, {QLatin1StringView("body"), Tag::body},
        {QLatin1StringView("document"), Tag::document},
        {QLatin1StringView("AlternateContent"), Tag::alternate_content},
        {QLatin1StringView("del"), Tag::hidden},    {QLatin1StringView("moveFrom"), Tag::hidden},
        {QLatin1StringView("txbxContent"), Tag::hidden}, {QLatin1StringView("instrText"), Tag::hidden},
        {QLatin1StringView("delText"), Tag::hidden},
    };
    for (const Known& known : KNOWN)
        if (name == known.name)
            return known.tag;
    return Tag::other;
}

struct OpenElement {
    Tag tag = Tag::other;
    int element_children = 0;
};

}  // namespace

DocumentReader::DocumentReader(const std::string& path) : package_(path)
{
    const std::string& part = package_.main_part();
    XmlPartStream xml(package_.open_part(part), part);
    std::vector<OpenElement> open;  // the elements enclosing the current token
    bool in_body = false;
    bool seen_body = false;
    bool in_paragraph = false;
    int skip_depth = 0;  // depth of the skipped element being walked through, 0 when none
    std::string text;
    std::size_t text_bytes = 0;

    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        const int depth = xml.depth();
        if (token == QXmlStreamReader::StartElement) {
            const Tag tag = tag_of(xml.reader().name());
            OpenElement* parent = open.empty() ? nullptr : &open.back();
            if (parent)
                ++parent->element_children;
            if (depth == 1 && tag != Tag::document)
                throw std::runtime_error("The package's main part " + part + " is not a word-processing document");
            if (depth == 2 && tag == Tag::body)
                in_body = seen_body = true;
            if (in_body && depth == 3) {
                if (tag == Tag::sectPr)
                    ++section_count_;
                else if (tag == Tag::p) {
                    in_paragraph = true;
                    text.clear();
                }
            } else if (in_paragraph) {
                // A section break is a w:sectPr in the paragraph's own properties.
                if (depth == 5 && tag == Tag::sectPr && open[3].tag == Tag::pPr)
                    ++section_count_;
                if (skip_depth == 0) {
                    // The alternatives of markup compatibility hold the same
                    // content twice; the first one is taken.
                    if (tag == Tag::hidden || tag == Tag::pPr ||
                        (parent->tag == Tag::alternate_content && parent->element_children > 1))
                        skip_depth = depth;
                    else if (parent->tag == Tag::r && tag == Tag::tab)
                        text += '\t';
                    else if (parent->tag == Tag::r && (tag == Tag::br || tag == Tag::cr))
                        text += '\n';
                }
            }
            open.push_back({tag, 0});
        } else if (token == QXmlStreamReader::Characters) {
            if (in_paragraph && skip_depth == 0 && open.size() >= 2 && open.back().tag == Tag::t &&
                open[open.size() - 2].tag == Tag::r) {
                const std::string characters = xml.text();
                text_bytes += characters.size();
                if (text_bytes > MAX_TEXT_BYTES)
                    throw std::runtime_error(part + ": the document holds more text than can be read");
                text += characters;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == skip_depth)
                skip_depth = 0;
            if (in_paragraph && depth == 3) {
                paragraphs_.push_back(std::move(text));
                text.clear();
                in_paragraph = false;
            }
            if (in_body && depth == 2)
                break;  // nothing after the body is read
            open.pop_back();
        }
    }
    if (!seen_body)
        throw std::runtime_error(part + ": the document has no body");
}

}  // namespace tavrel
