// Reading a whole PDF with qpdf, through the PDF module: every object,
// every stream decoded, every page's content parsed, each loss refused with
// qpdf's message.

#include "fuzz_support.h"

#include "formats/pdf/pdf_structure.h"

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

// A catalog and an empty page tree, the cross-reference offsets right.
constexpr std::string_view MINIMAL_PDF =
    "%PDF-1.4\n"
    "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
    "xref\n"
    "0 3\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000052 00000 n \n"
    "trailer<</Size 3/Root 1 0 R>>\n"
    "startxref\n"
    "96\n"
    "%%EOF\n";

}  // namespace

// Were the PDF module not found, every input would be refused alike and the
// run would test nothing: the minimal PDF must pass whole before it starts.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const MemoryFile file(MINIMAL_PDF);
    const PdfStructureFindings findings = examine_pdf_structure(file.path());
    require(findings.repairs.empty(), "the minimal PDF needed repairs");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = as_bytes(data, size);
    const MemoryFile file(bytes);
    std::size_t last_done = 0;
    std::size_t first_total = 0;
    const bool lost = refused([&] {
        examine_pdf_structure(file.path(), [&](std::size_t done, std::size_t total) {
            // The walk counts the objects one by one, out of one total.
            if (first_total == 0)
                first_total = total;
            require(done == last_done + 1 && done <= total && total == first_total,
                    "the object count went astray");
            last_done = done;
        });
    });
    // A file cut short never reaches qpdf.
    if (!lost)
        require(!refused([&] { refuse_cut_short_pdf(file.path()); }), "a file cut short passed");
    return 0;
}
