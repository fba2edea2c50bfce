/*
 * Writes the entries of a DOCX document: its core properties when there are any, then its
 * paragraph and section counts and a word total. The words are summed by running a fresh
 * TextCounter over each paragraph.
 */
#include "engine/docx_block.h"

#include "core/text_counts.h"
#include "engine/core_properties.h"
#include "readers/document_reader.h"

namespace tavrel {

std::size_t count_words(std::string_view text)
{
    // The same whitespace set as the text block's word count.
    TextCounter counter;
    // finish() must follow, as it ends the input and returns the counts.
    counter.feed(text);
    return static_cast<std::size_t>(counter.finish().words);
}

void docx_block(FileContext& file, TagMap& tags)
{
    const std::string& path = file.path();
    const DocumentReader document(path);
    if (const auto core = document.core_properties()) {
        static constexpr CorePropertyKeys KEYS = {
            "DOCX:Author", "DOCX:LastModifiedBy", "DOCX:Created",  "DOCX:Modified", "DOCX:Title",
            "DOCX:Subject", "DOCX:Description",   "DOCX:Keywords", "DOCX:Category", "DOCX:Revision",
        };
        write_core_properties(*core, KEYS, tags);
    }
    const auto& paragraphs = document.paragraphs();
    tags.set("DOCX:ParagraphCount", std::to_string(paragraphs.size()));
    tags.set("DOCX:SectionCount", std::to_string(document.section_count()));
    // Counting each paragraph by itself keeps the last word of one from merging with the first of
    // the next.
    std::size_t words = 0;
    for (const std::string& text : paragraphs)
        words += count_words(text);  // a blank paragraph has none
    tags.set("DOCX:EstimatedWordCount", std::to_string(words));
}

}  // namespace tavrel
