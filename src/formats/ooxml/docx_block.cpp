#include "formats/ooxml/docx_block.h"

#include "core/text_counts.h"
#include "formats/ooxml/core_properties.h"
#include "formats/ooxml/document_reader.h"

#include <exception>

namespace tavrel {

std::size_t count_words(std::string_view text)
{
    // The same whitespace set as the text block's word count.
    TextCounter counter;
    counter.feed(text);
    return static_cast<std::size_t>(counter.finish().words);
}

void docx_block(FileContext& file, TagMap& tags)
{
    // One pass over the body, shared with the check and the preview: the
    // paragraphs are counted as they stream past, never stored.
    const DocumentDigest& document = shared_document(file);
    if (document.core_failure)
        std::rethrow_exception(document.core_failure);
    if (const auto& core = document.core) {
        static constexpr CorePropertyKeys KEYS = {
            "DOCX:Author", "DOCX:LastModifiedBy", "DOCX:Created",  "DOCX:Modified", "DOCX:Title",
            "DOCX:Subject", "DOCX:Description",   "DOCX:Keywords", "DOCX:Category", "DOCX:Revision",
        };
        write_core_properties(*core, KEYS, tags);
    }
    tags.set("DOCX:ParagraphCount", std::to_string(document.paragraph_count));
    tags.set("DOCX:SectionCount", std::to_string(document.section_count));
    tags.set("DOCX:EstimatedWordCount", std::to_string(document.word_count));
}

}  // namespace tavrel
