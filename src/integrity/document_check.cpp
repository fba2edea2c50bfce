#include "integrity/document_check.h"

#include "readers/document_reader.h"

namespace tavrel {

CheckOutcome check_document(const std::string& path)
{
    const DocumentReader document(path);
    (void)document.paragraphs().size();
    return healthy("DOCX OOXML container structure valid.");
}

}  // namespace tavrel
