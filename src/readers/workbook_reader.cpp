/*
 * Opens an OOXML workbook and collects its sheet names with the package parts they point to. The
 * constructor parses the main part, then resolves each sheet's relationship id to a target that
 * must exist in the package. A sheet that cannot be resolved throws, so a constructed reader has a
 * part for each name it lists.
 */
#include "readers/workbook_reader.h"

#include <algorithm>
#include <pugixml.hpp>
#include <stdexcept>

namespace tavrel {
namespace {

// The relationship id of a <sheet>: the "id" attribute in the relationships
// namespace, whatever its prefix (transitional and strict files differ).
std::string_view relationship_id(const pugi::xml_node& sheet)
{
    for (const pugi::xml_attribute& attribute : sheet.attributes()) {
        const std::string_view name = attribute.name();
        // A prefix is required, so a plain "id" attribute is not mistaken for the relationship id.
        if (name.find(':') != std::string_view::npos && local_name(name) == "id")
            return attribute.value();
    }
    return {};
}

}  // namespace

WorkbookReader::WorkbookReader(const std::string& path) : package_(path)
{
    const std::string& part = package_.main_part();
    const std::string bytes = package_.read_part(part);
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size());
    if (!result)
        throw std::runtime_error(part + ": " + result.description() + " at offset " +
                                 std::to_string(result.offset));
    const pugi::xml_node root = document.document_element();
    // Compares the local name, so a prefixed root such as "x:workbook" is accepted too.
    if (local_name(root.name()) != "workbook")
        throw std::runtime_error("The package's main part " + part + " is not a workbook");

    const auto relationships = package_.relationships_of(part);
    for (const pugi::xml_node& sheets : root.children()) {
        if (local_name(sheets.name()) != "sheets")
            continue;
        for (const pugi::xml_node& sheet : sheets.children()) {
            if (local_name(sheet.name()) != "sheet")
                continue;
            const std::string name = sheet.attribute("name").value();
            const std::string_view id = relationship_id(sheet);
            const auto relationship = std::find_if(relationships.begin(), relationships.end(),
                                                   [&](const PackageRelationship& r) { return r.id == id; });
            // An external target lies outside the package, so it counts as no part, just like an
            // unknown id.
            if (relationship == relationships.end() || relationship->external)
                throw std::runtime_error("Sheet \"" + name + "\" has no part in the package");
            if (!package_.has_part(relationship->target))
                throw std::runtime_error("Sheet \"" + name + "\": part " + relationship->target + " is missing");
            // Both lists grow together, and only after the checks, which keeps their indexes
            // matched.
            sheet_names_.push_back(name);
            sheet_parts_.push_back(relationship->target);
        }
    }
}

}  // namespace tavrel
