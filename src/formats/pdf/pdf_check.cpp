#include "formats/pdf/pdf_check.h"

#include "formats/pdf/pdf_reader.h"
#include "formats/pdf/pdf_structure.h"

#include <stdexcept>

namespace tavrel {
namespace {

std::string repaired_text(const std::vector<std::string>& repairs)
{
    if (repairs.empty())
        return {};
    std::string text = "Repaired without loss: ";
    for (std::size_t i = 0; i < repairs.size(); ++i)
        text += (i > 0 ? "; " : "") + repairs[i];
    return text;
}

}  // namespace

CheckOutcome check_pdf(FileContext& file)
{
    // Before anything opens it: Poppler's reason for not opening a file cut
    // short ("Couldn't read xref table") says less than this one.
    refuse_cut_short_pdf(file.path());
    const PdfReader& pdf = shared_pdf(file);
    if (pdf.encrypted())
        return {"ENCRYPTED 🔒", "PDF headers intact; content is password-protected.", {},
                evidence(EvidenceLevel::structure, "the headers were read; the encrypted content was not")};
    // Structure first: it reads in bounded memory and refuses the damage that
    // would otherwise only show as garbled text.
    const PdfStructureFindings structure = examine_pdf_structure(file.path());
    const int pages = pdf.page_count();
    if (pages <= 0)
        throw std::runtime_error("The document has no pages");
    pdf.read_all_text([&](int done, int total) { file.report_progress(done, total, "pages"); });
    CheckOutcome outcome = healthy("PDF XREF table and page trees healthy.");
    outcome.warning = repaired_text(structure.repairs);
    // Compressed streams carry zlib's checksum, but most of a PDF (its
    // objects, its cross-reference table) carries none.
    outcome.evidence = evidence(EvidenceLevel::parsed,
                                "every object read, every stream decoded and every page's text extracted; "
                                "PDF stores no checksum",
                                share_text(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(pages),
                                           "pages read"));
    return outcome;
}

}  // namespace tavrel
