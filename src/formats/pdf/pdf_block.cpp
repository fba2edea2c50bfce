#include "formats/pdf/pdf_block.h"

#include "formats/pdf/pdf_reader.h"

namespace tavrel {

void pdf_block(FileContext& file, TagMap& tags)
{
    const PdfReader& pdf = shared_pdf(file);
    tags.set("PDF:PageCount", std::to_string(pdf.page_count()));
    tags.set("PDF:Encrypted", pdf.encrypted() ? "True" : "False");
    for (const PdfInfoEntry& entry : pdf.info()) {
        // The counts above are facts of the file; an information entry of the
        // same name must not overwrite them.
        if (entry.name == "PageCount" || entry.name == "Encrypted")
            continue;
        tags.set("PDF:" + entry.name, entry.value);
    }
}

}  // namespace tavrel
