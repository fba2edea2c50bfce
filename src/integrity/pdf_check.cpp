/*
 * Judges a PDF by opening it, refusing cross-reference damage and extracting the text of every
 * page; an exception on the way is the failure.
 */
#include "integrity/pdf_check.h"

#include "readers/pdf_reader.h"

#include <stdexcept>

namespace tavrel {
namespace {

void refuse_damaged_xref(const PdfReader& pdf)
{
    if (const auto damage = pdf.cross_reference_damage())
        throw std::runtime_error(*damage);
}

}  // namespace

CheckOutcome check_pdf(FileContext& file)
{
    const std::string& path = file.path();
    const PdfReader pdf(path);
    if (pdf.encrypted())
        return {"ENCRYPTED 🔒", "PDF headers intact; content is password-protected.", {}};
    // Runs after the encryption return, so a locked file keeps its own status, and before the page
    // loop, so damage known at opening is reported first.
    refuse_damaged_xref(pdf);
    const int pages = pdf.page_count();
    if (pages <= 0)
        throw std::runtime_error("The document has no pages");
    for (int index = 0; index < pages; ++index)
        (void)pdf.page_text(index);
    // Objects are fetched as pages are read, so Poppler may find damage only now.
    if (const auto& damage = pdf.reports().xref_damage)
        throw std::runtime_error(*damage);
    return healthy("PDF XREF table and page trees healthy.");
}

}  // namespace tavrel
