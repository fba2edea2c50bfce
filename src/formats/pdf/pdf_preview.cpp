#include "formats/pdf/pdf_preview.h"

#include "formats/pdf/pdf_reader.h"

#include <algorithm>

namespace tavrel {
namespace {

constexpr int PDF_PAGES = 5;

}  // namespace

// Up to five pages, each under its marker; a page without text still shows
// its marker. A failure on any page discards them all.
bool plan_pdf(FileContext& file, PreviewImageData, PreviewPlan& plan)
{
    const PdfReader& pdf = shared_pdf(file);
    const int pages = pdf.page_count();
    if (pages <= 0)
        return false;
    std::string text;
    for (int n = 1; n <= std::min(PDF_PAGES, pages); ++n)
        text += "--- PAGE " + std::to_string(n) + " ---\n" + pdf.page_text(n - 1) + "\n\n";
    plan.text = std::move(text);
    plan.page = PreviewPage::text;
    return true;
}

}  // namespace tavrel
