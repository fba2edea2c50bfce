#include "engine/docx_block.h"

#include "readers/document_reader.h"
#include "readers/w3c_date_time.h"

#include <cstdint>

namespace tavrel {
namespace {

// White_Space characters of Unicode, plus the information separators that
// count as whitespace when splitting words.
bool is_unicode_space(std::uint32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Next code point of valid UTF-8 text, advancing `at`.
std::uint32_t next_code_point(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at++]);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    std::uint32_t c = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : extra == 1 ? lead & 0x1Fu : lead;
    for (; extra > 0 && at < text.size(); --extra)
        c = (c << 6) | (static_cast<unsigned char>(text[at++]) & 0x3Fu);
    return c;
}

}  // namespace

std::size_t count_words(std::string_view text)
{
    std::size_t words = 0;
    bool in_word = false;
    for (std::size_t at = 0; at < text.size();) {
        const bool space = is_unicode_space(next_code_point(text, at));
        if (!space && !in_word)
            ++words;
        in_word = !space;
    }
    return words;
}

void docx_block(const std::string& path, TagMap& tags)
{
    const DocumentReader document(path);
    if (const auto core = document.core_properties()) {
        const std::pair<const char*, std::string> rows[] = {
            {"DOCX:Author", core->creator},
            {"DOCX:LastModifiedBy", core->last_modified_by},
            {"DOCX:Created", core->created.empty() ? std::string() : core_date_text(core->created)},
            {"DOCX:Modified", core->modified.empty() ? std::string() : core_date_text(core->modified)},
            {"DOCX:Title", core->title},
            {"DOCX:Subject", core->subject},
            {"DOCX:Description", core->description},
            {"DOCX:Keywords", core->keywords},
            {"DOCX:Category", core->category},
            {"DOCX:Revision", core->revision},
        };
        for (const auto& [key, value] : rows)
            if (!value.empty())
                tags.set(key, value);
    }
    const auto& paragraphs = document.paragraphs();
    tags.set("DOCX:ParagraphCount", std::to_string(paragraphs.size()));
    tags.set("DOCX:SectionCount", std::to_string(document.section_count()));
    std::size_t words = 0;
    for (const std::string& text : paragraphs)
        words += count_words(text);  // a blank paragraph has none
    tags.set("DOCX:EstimatedWordCount", std::to_string(words));
}

}  // namespace tavrel
