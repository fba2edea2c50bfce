#include "readers/document_reader.h"

#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>

namespace tavrel {
namespace {

std::string_view name_of(const pugi::xml_node& node) { return local_name(node.name()); }

// Elements whose content is not the paragraph's own visible text: its
// properties, deleted or moved-away runs, and text boxes anchored in a run.
bool skipped(std::string_view name)
{
    return name == "pPr" || name == "rPr" || name == "del" || name == "moveFrom" ||
           name == "txbxContent" || name == "instrText" || name == "delText";
}

void append_text(const pugi::xml_node& node, std::string& text)
{
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name = name_of(child);
        if (skipped(name))
            continue;
        const bool in_run = name_of(node) == "r";
        if (name == "t" && in_run)
            text += child.text().get();
        else if (name == "tab" && in_run)
            text += '\t';
        else if ((name == "br" || name == "cr") && in_run)
            text += '\n';
        else if (name == "AlternateContent") {
            // The alternatives hold the same content twice; take the first.
            if (const pugi::xml_node first = child.find_child([](const pugi::xml_node& n) {
                    return n.type() == pugi::node_element;
                }))
                append_text(first, text);
        } else
            append_text(child, text);
    }
}

}  // namespace

DocumentReader::DocumentReader(const std::string& path) : package_(path)
{
    const std::string& part = package_.main_part();
    const std::string bytes = package_.read_part(part);
    pugi::xml_document document;
    // Whitespace-only text is content here (a w:t holding spaces).
    const pugi::xml_parse_result result =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result)
        throw std::runtime_error(part + ": " + result.description() + " at offset " +
                                 std::to_string(result.offset));
    const pugi::xml_node root = document.document_element();
    if (name_of(root) != "document")
        throw std::runtime_error("The package's main part " + part + " is not a word-processing document");
    const pugi::xml_node body = root.find_child([](const pugi::xml_node& n) { return name_of(n) == "body"; });
    if (!body)
        throw std::runtime_error(part + ": the document has no body");

    for (const pugi::xml_node& child : body.children()) {
        const std::string_view name = name_of(child);
        if (name == "sectPr") {
            ++section_count_;
        } else if (name == "p") {
            std::string text;
            append_text(child, text);
            paragraphs_.push_back(std::move(text));
            for (const pugi::xml_node& property : child.children())
                if (name_of(property) == "pPr")
                    for (const pugi::xml_node& section : property.children())
                        if (name_of(section) == "sectPr")
                            ++section_count_;
        }
    }
}

}  // namespace tavrel
