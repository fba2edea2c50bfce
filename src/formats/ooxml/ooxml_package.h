#pragma once

#include "readers/zip_archive.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// One relationship of a package part, its target resolved to a part name
// (the ZIP member name, without a leading slash) unless it is external.
struct PackageRelationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

// The core-properties record, each value as the part writes it (dates too);
// an element that is absent leaves its value empty.
struct CoreProperties {
    std::string creator;           // dc:creator
    std::string last_modified_by;  // cp:lastModifiedBy
    std::string created;           // dcterms:created
    std::string modified;          // dcterms:modified
    std::string title;             // dc:title
    std::string subject;           // dc:subject
    std::string description;       // dc:description
    std::string keywords;          // cp:keywords
    std::string category;          // cp:category
    std::string revision;          // cp:revision
};

// An Open Packaging Conventions package (the ZIP container of OOXML files).
// Parts are found through relationships, never by fixed names: the package
// relationships name the main part, whose own relationships name the rest.
// Opening fails when the package has no content types, no package
// relationships or no main part.
class OoxmlPackage {
public:
    explicit OoxmlPackage(const std::string& path);

    // Part name of the main part (the workbook or the document).
    const std::string& main_part() const { return main_part_; }
    // The relationships of `part`; empty when it has no relationships part.
    std::vector<PackageRelationship> relationships_of(const std::string& part) const;
    bool has_part(const std::string& part) const;
    // The part as a stream, for parts that may be too large to hold.
    std::unique_ptr<ZipEntryStream> open_part(const std::string& part) const;
    // The record the core-properties relationship names, or nothing when the
    // package has no such relationship.
    std::optional<CoreProperties> core_properties() const;

private:
    std::optional<std::uint64_t> locate(const std::string& part) const;
    std::uint64_t require(const std::string& part) const;

    ZipArchive zip_;
    std::vector<PackageRelationship> package_relationships_;
    std::string main_part_;
};

// The name of an XML element or attribute without its namespace prefix.
std::string_view local_name(std::string_view qualified_name);

}  // namespace tavrel
