#include "integrity/document_check.h"

#include "readers/document_reader.h"

namespace tavrel {

CheckOutcome check_document(FileContext& file)
{
    // The body is walked to its end by the shared digest; any fault in it
    // throws here as it does for the metadata block.
    (void)shared_document(file).paragraph_count;
    return healthy("DOCX OOXML container structure valid.");
}

}  // namespace tavrel
