#include "formats/ooxml/document_check.h"

#include "formats/zip/zip_check.h"
#include "formats/ooxml/document_reader.h"

namespace tavrel {

CheckOutcome check_document(FileContext& file)
{
    // Every part's CRC and local header first: the body digest reads only
    // the parts it needs, so damage elsewhere would pass unseen.
    Evidence proved;
    std::string warning = test_zip_members(file, &proved, "part");
    // The body is walked to its end by the shared digest; any fault in it
    // throws here as it does for the metadata block.
    (void)shared_document(file).paragraph_count;
    CheckOutcome outcome = healthy("DOCX OOXML container structure valid.");
    outcome.warning = std::move(warning);
    outcome.evidence = std::move(proved);
    return outcome;
}

}  // namespace tavrel
