#include "integrity/document_check.h"

#include "integrity/zip_check.h"
#include "readers/document_reader.h"

namespace tavrel {

CheckOutcome check_document(FileContext& file)
{
    // Every part's CRC and local header first: the document reader parses
    // only the parts it needs, so damage elsewhere would pass unseen.
    std::string warning = test_zip_members(file);
    const std::string& path = file.path();
    const DocumentReader document(path);
    (void)document.paragraphs().size();
    CheckOutcome outcome = healthy("DOCX OOXML container structure valid.");
    outcome.warning = std::move(warning);
    return outcome;
}

}  // namespace tavrel
