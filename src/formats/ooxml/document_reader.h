#pragma once

#include "formats/ooxml/ooxml_package.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

class FileContext;

// Receives the body paragraphs' text as the reader streams past it, so that
// a caller keeps only what it needs of it.
class ParagraphSink {
public:
    virtual ~ParagraphSink() = default;
    // The next piece of the current paragraph's text, valid UTF-8.
    virtual void text(std::string_view piece) = 0;
    // The current paragraph has ended (an empty one gets no text first).
    virtual void end_paragraph() = 0;
};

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
    DocumentReader(const std::string& path, ParagraphSink& sink);

    // Body paragraphs, empty ones included.
    std::uint64_t paragraph_count() const { return paragraph_count_; }
    // One per w:sectPr of the body: those of paragraph properties (section
    // breaks) and the body's final one.
    std::size_t section_count() const { return section_count_; }
    std::optional<CoreProperties> core_properties() const { return package_.core_properties(); }

private:
    OoxmlPackage package_;
    std::uint64_t paragraph_count_ = 0;
    std::size_t section_count_ = 0;
};

// Keeps every paragraph's text whole: for small documents only.
class ParagraphCollector : public ParagraphSink {
public:
    void text(std::string_view piece) override { current_ += piece; }
    void end_paragraph() override { paragraphs.push_back(std::move(current_)), current_.clear(); }
    std::vector<std::string> paragraphs;

private:
    std::string current_;
};

// Characters of visible paragraph text a digest keeps: what the preview shows.
constexpr std::size_t DOCUMENT_TEXT_CHARS = 30000;

// What the metadata block, the integrity check and the preview need of a
// document, from one pass over its body: counts, and of the paragraphs that
// are not blank (blank: only whitespace, the word counter's set) their text
// joined by line breaks, cut after DOCUMENT_TEXT_CHARS code points.
struct DocumentDigest {
    std::uint64_t paragraph_count = 0;
    std::uint64_t section_count = 0;
    std::uint64_t word_count = 0;
    std::string visible_text;
    // The core-properties record, read after the body; a failure to read it
    // is kept for the block that shows it, the others do not need it.
    std::optional<CoreProperties> core;
    std::exception_ptr core_failure;
};

DocumentDigest digest_document(const std::string& path);
// The digest of the context's file, made once and shared by every step.
const DocumentDigest& shared_document(FileContext& file);

}  // namespace tavrel
