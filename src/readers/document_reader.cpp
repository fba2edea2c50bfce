#include "readers/document_reader.h"

#include "readers/xml_part_stream.h"

#include <stdexcept>
#include <string_view>

namespace tavrel {
namespace {

// Paragraph text kept in memory at most; a document past it is refused
// rather than exhausting memory (no real document comes near).
constexpr std::size_t MAX_TEXT_BYTES = 256u * 1024 * 1024;

// Elements whose content is not the paragraph's own visible text: its
// properties, deleted or moved-away runs, field instructions and text boxes
// anchored in a run.
bool skipped(std::string_view name)
{
    return name == "pPr" || name == "rPr" || name == "del" || name == "moveFrom" || name == "txbxContent" ||
           name == "instrText" || name == "delText";
}

struct OpenElement {
    std::string name;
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
            const std::string name = xml.reader().name().toString().toStdString();
            OpenElement* parent = open.empty() ? nullptr : &open.back();
            if (parent)
                ++parent->element_children;
            if (depth == 1 && name != "document")
                throw std::runtime_error("The package's main part " + part + " is not a word-processing document");
            if (depth == 2 && name == "body")
                in_body = seen_body = true;
            if (in_body && depth == 3) {
                if (name == "sectPr")
                    ++section_count_;
                else if (name == "p") {
                    in_paragraph = true;
                    text.clear();
                }
            } else if (in_paragraph) {
                // A section break is a w:sectPr in the paragraph's own properties.
                if (depth == 5 && name == "sectPr" && open[3].name == "pPr")
                    ++section_count_;
                if (skip_depth == 0) {
                    // The alternatives of markup compatibility hold the same
                    // content twice; the first one is taken.
                    if (skipped(name) || (parent->name == "AlternateContent" && parent->element_children > 1))
                        skip_depth = depth;
                    else if (parent->name == "r" && name == "tab")
                        text += '\t';
                    else if (parent->name == "r" && (name == "br" || name == "cr"))
                        text += '\n';
                }
            }
            open.push_back({name, 0});
        } else if (token == QXmlStreamReader::Characters) {
            if (in_paragraph && skip_depth == 0 && open.size() >= 2 && open.back().name == "t" &&
                open[open.size() - 2].name == "r") {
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
