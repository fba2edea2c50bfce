#pragma once

#include "readers/ooxml_package.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// An OOXML word-processing document (docx, docm), its main part read as a
// stream at opening.
//
// Paragraphs are the w:p elements standing directly in the body, empty ones
// included; tables, text boxes, headers, footers, notes and comments are not
// part of it. A paragraph's text is its runs' text in document order, also
// inside hyperlinks, fields, content controls and tracked insertions: w:t as
// written, w:tab as a tab, w:br and w:cr as a newline. Deleted text and field
// instructions are left out.
class DocumentReader {
public:
    explicit DocumentReader(const std::string& path);

    const std::vector<std::string>& paragraphs() const { return paragraphs_; }
    // One per w:sectPr of the body: those of paragraph properties (section
    // breaks) and the body's final one.
    std::size_t section_count() const { return section_count_; }
    std::optional<CoreProperties> core_properties() const { return package_.core_properties(); }

private:
    OoxmlPackage package_;
    std::vector<std::string> paragraphs_;
    std::size_t section_count_ = 0;
};

}  // namespace tavrel
