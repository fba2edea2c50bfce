/*
 * Opens an OOXML file as a ZIP of parts and finds those parts by following relationships. The
 * constructor checks for two required members, reads the package relationships and settles the
 * main part; core_properties later searches the same stored list. Names pass through two steps:
 * resolve_target turns a written target into a part name while relationships are parsed, and
 * locate turns that name into a ZIP entry index whenever the part is needed. Relationships and
 * core properties are parsed whole as XML trees, while open_part hands out a stream.
 */
#include "formats/ooxml/ooxml_package.h"

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>
#include <stdexcept>

namespace tavrel {
namespace {

// The match has to be at the end, since relationship types also carry "officeDocument" in the
// middle of their URI, as the one for styles does. The size test comes first because the
// subtraction would wrap around for a text shorter than the tail.
bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Both the transitional and the strict OOXML relationship types end so.
constexpr std::string_view OFFICE_DOCUMENT_TYPE = "/officeDocument";
constexpr std::string_view CORE_PROPERTIES_TYPE = "/metadata/core-properties";

// The relationships of a part lie in a _rels folder beside it: "word/document.xml" gives
// "word/_rels/document.xml.rels", and a root part "a.xml" gives "_rels/a.xml.rels".
std::string relationships_part_of(const std::string& part)
{
    const auto slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// An escape is decoded only when two hex digits follow, so "%2" and "%zz" stay as written and stoi
// never meets a bad digit. One pass is made: "My%20Doc" becomes "My Doc", but "%2520" becomes
// "%20" and no further.
std::string percent_decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A relationship target is a URI relative to the source part's folder, or
// absolute from the package root when it begins with a slash.
std::string resolve_target(const std::string& source_part, std::string_view target)
{
    // Only the path names a part, so a query or fragment is cut off before the folder is joined
    // on.
    if (const auto cut = target.find_first_of("#?"); cut != std::string_view::npos)
        target = target.substr(0, cut);
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = std::string(target.substr(1));
    } else {
        const auto slash = source_part.rfind('/');
        joined = (slash == std::string::npos ? std::string() : source_part.substr(0, slash + 1)) +
                 std::string(target);
    }
    // The folders form a stack that ".." pops. From "word/document.xml" the target
    // "../customXml/item1.xml" is joined as "word/../customXml/item1.xml" and ends as
    // "customXml/item1.xml". A ".." at the root has nothing to pop and is dropped, as are empty
    // segments, so the result has no leading or doubled slash.
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string part;
    for (const auto& segment : segments)
        part += (part.empty() ? "" : "/") + segment;
    return part;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can have.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// pugixml expands only the predefined entities and character references, so
// an internal DTD cannot make a part grow; whitespace-only text is kept
// because a run of spaces is content.
// Relationships and core properties are small in any real package; the cap
// bounds the memory a parsed tree of them can take.
constexpr std::uint64_t MAX_SMALL_PART_BYTES = 16ull * 1024 * 1024;

constexpr unsigned PARSE_FLAGS = pugi::parse_default | pugi::parse_ws_pcdata;

pugi::xml_document parse_xml(const std::string& bytes, const std::string& part)
{
    pugi::xml_document document;
    // load_buffer parses its own copy, so the returned tree does not depend on the caller's bytes
    // staying alive.
    const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size(), PARSE_FLAGS);
    if (!result)
        throw std::runtime_error(part + ": " + result.description() + " at offset " +
                                 std::to_string(result.offset));
    return document;
}

// All character data inside an element; pugixml walks the tree without
// recursion, so deep nesting cannot exhaust the stack.
std::string element_text(const pugi::xml_node& node)
{
    // The walker visits the descendants in document order and joins both kinds of text node, so
    // "a<b>c</b>d" gives "acd". Returning false from for_each would stop the walk early.
    struct Collector : pugi::xml_tree_walker {
        std::string text;
        bool for_each(pugi::xml_node& child) override
        {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                text += child.value();
            return true;
        }
    } collector;
    pugi::xml_node start = node;
    start.traverse(collector);
    return collector.text;
}

// source_part is the base that relative targets are resolved against; rels_part serves only to
// name the file in a parse error.
std::vector<PackageRelationship> parse_relationships(const std::string& source_part, const std::string& bytes,
                                                     const std::string& rels_part)
{
    const pugi::xml_document document = parse_xml(bytes, rels_part);
    std::vector<PackageRelationship> relationships;
    for (const pugi::xml_node& node : document.document_element().children()) {
        // The node type is tested because whitespace between elements is kept as text nodes. An
        // attribute that is absent reads as an empty string, so an incomplete relationship is
        // still listed.
        if (node.type() != pugi::node_element || local_name(node.name()) != "Relationship")
            continue;
        PackageRelationship relationship;
        relationship.id = node.attribute("Id").value();
        relationship.type = node.attribute("Type").value();
        relationship.external = std::string_view(node.attribute("TargetMode").value()) == "External";
        const std::string_view target = node.attribute("Target").value();
        // An external target is a URI outside the package and stays as written; resolving it would
        // mangle it, for instance by collapsing the "//" after the scheme.
        relationship.target = relationship.external ? std::string(target) : resolve_target(source_part, target);
        relationships.push_back(std::move(relationship));
    }
    return relationships;
}

}  // namespace

// Cuts after the first colon, so "cp:keywords" gives "keywords". The result is a view into the
// argument and lives no longer than its text.
std::string_view local_name(std::string_view qualified_name)
{
    const auto colon = qualified_name.find(':');
    return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

OoxmlPackage::OoxmlPackage(const std::string& path) : zip_(path)
{
    const std::string rels_part = "_rels/.rels";
    if (!locate(rels_part))
        throw std::runtime_error("Not an OOXML package: it has no package relationships (_rels/.rels)");
    if (!locate("[Content_Types].xml"))
        throw std::runtime_error("Not an OOXML package: it has no content types ([Content_Types].xml)");
    // The empty part name stands for the package itself: it selects "_rels/.rels" and makes
    // targets resolve from the root.
    package_relationships_ = relationships_of("");
    const auto main = std::find_if(package_relationships_.begin(), package_relationships_.end(),
                                   [](const PackageRelationship& r) {
                                       return !r.external && ends_with(r.type, OFFICE_DOCUMENT_TYPE);
                                   });
    if (main == package_relationships_.end())
        throw std::runtime_error("Not an OOXML document: the package names no main document part");
    if (!locate(main->target))
        throw std::runtime_error("The package's main document part " + main->target + " is missing");
    // This keeps the name as the relationship gives it, which may differ from the ZIP member's in
    // case or escapes, so later lookups go through locate as well.
    main_part_ = main->target;
}

// Tries the exact name, then the percent-decoded one, then a scan ignoring case, so an exact
// member wins over one that differs only in case. In the scan the first matching entry is taken. A
// name that is not found costs a walk over all entries.
std::optional<std::uint64_t> OoxmlPackage::locate(const std::string& part) const
{
    if (part.empty())
        return std::nullopt;
    if (auto index = zip_.find(part))
        return index;
    const std::string decoded = percent_decoded(part);
    if (decoded != part)
        if (auto index = zip_.find(decoded))
            return index;
    // Part names compare without regard to ASCII case.
    const std::string wanted = lower(decoded);
    const std::uint64_t count = zip_.entry_count();
    for (std::uint64_t index = 0; index < count; ++index)
        if (lower(zip_.entry(index).raw_name) == wanted)
            return index;
    return std::nullopt;
}

std::uint64_t OoxmlPackage::require(const std::string& part) const
{
    if (const auto index = locate(part))
        return *index;
    throw std::runtime_error("The package part " + part + " is missing");
}

bool OoxmlPackage::has_part(const std::string& part) const { return locate(part).has_value(); }

// A part without a relationships part gives an empty list, but one whose XML does not parse
// throws.
std::vector<PackageRelationship> OoxmlPackage::relationships_of(const std::string& part) const
{
    const std::string rels_part = part.empty() ? "_rels/.rels" : relationships_part_of(part);
    const auto index = locate(rels_part);
    if (!index)
        return {};
    return parse_relationships(part, zip_.read_entry(*index, MAX_SMALL_PART_BYTES), rels_part);
}

std::unique_ptr<ZipEntryStream> OoxmlPackage::open_part(const std::string& part) const
{
    return zip_.open_entry(require(part));
}

std::optional<CoreProperties> OoxmlPackage::core_properties() const
{
    const auto relationship = std::find_if(package_relationships_.begin(), package_relationships_.end(),
                                           [](const PackageRelationship& r) {
                                               return !r.external && ends_with(r.type, CORE_PROPERTIES_TYPE);
                                           });
    if (relationship == package_relationships_.end())
        return std::nullopt;
    // From here a missing or malformed part throws; only the absence of the relationship yields
    // nullopt. digest_document catches such a failure and keeps it for later.
    const pugi::xml_document document =
        parse_xml(zip_.read_entry(require(relationship->target), MAX_SMALL_PART_BYTES), relationship->target);
    CoreProperties properties;
    const std::pair<std::string_view, std::string CoreProperties::*> FIELDS[] = {
        {"creator", &CoreProperties::creator},   {"lastModifiedBy", &CoreProperties::last_modified_by},
        {"created", &CoreProperties::created},   {"modified", &CoreProperties::modified},
        {"title", &CoreProperties::title},       {"subject", &CoreProperties::subject},
        {"description", &CoreProperties::description}, {"keywords", &CoreProperties::keywords},
        {"category", &CoreProperties::category}, {"revision", &CoreProperties::revision},
    };
    for (const pugi::xml_node& node : document.document_element().children()) {
        if (node.type() != pugi::node_element)
            continue;
        const std::string_view name = local_name(node.name());
        // The first non-empty value wins: a repeated element is ignored unless the earlier ones
        // held no text. Prefixes are already stripped, so they play no part in the match.
        for (const auto& [field, member] : FIELDS)
            if (name == field && (properties.*member).empty())
                properties.*member = element_text(node);
    }
    return properties;
}

}  // namespace tavrel
