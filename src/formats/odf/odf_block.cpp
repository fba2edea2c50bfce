/*
 * Turns the properties and statistics read from meta.xml into ODF tags. read_odf_meta does the
 * parsing; odf_block then reshapes the dates and joins the keywords, and writes only the values
 * that hold something.
 */
#include "formats/odf/odf_block.h"

#include "formats/odf/odf_package.h"
#include "readers/w3c_date_time.h"

namespace tavrel {

void odf_block(FileContext& file, TagMap& tags)
{
    const std::optional<OdfMeta> meta = read_odf_meta(file);
    if (!meta)
        return;  // meta.xml is optional; the check says whether that matters
    // An absent date stays empty and never reaches core_date_text, so the loop below leaves its
    // tag out.
    const auto date = [](const std::string& value) { return value.empty() ? value : core_date_text(value); };
    // The separator goes in front of every keyword but the first: "red" and "blue" give "red,
    // blue", and no keywords give an empty string.
    std::string keywords;
    for (const std::string& keyword : meta->keywords)
        keywords += (keywords.empty() ? "" : ", ") + keyword;
    const OdfStatistics& s = meta->statistics;
    const std::pair<const char*, std::string> VALUES[] = {
        {"ODF:Title", meta->title},
        {"ODF:Subject", meta->subject},
        {"ODF:Creator", meta->creator},
        {"ODF:InitialCreator", meta->initial_creator},
        {"ODF:Created", date(meta->creation_date)},
        {"ODF:Modified", date(meta->date)},
        {"ODF:Generator", meta->generator},
        {"ODF:Keywords", keywords},
        {"ODF:Language", meta->language},
        {"ODF:PageCount", s.pages},
        {"ODF:ParagraphCount", s.paragraphs},
        {"ODF:WordCount", s.words},
        {"ODF:CharacterCount", s.characters},
        {"ODF:TableCount", s.tables},
        {"ODF:CellCount", s.cells},
        {"ODF:ImageCount", s.images},
        {"ODF:ObjectCount", s.objects},
    };
    for (const auto& [key, value] : VALUES)
        if (!value.empty())
            tags.set(key, value);
}

}  // namespace tavrel
