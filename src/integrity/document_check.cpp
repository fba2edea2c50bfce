#include "integrity/document_check.h"

#include "readers/document_reader.h"

namespace tavrel {

CheckOutcome check_document(FileContext& file)
{
    const std::string& path = file.path();
    const DocumentReader document(path);
    (void)document.paragraphs().size();
    return healthy("DOCX OOXML container structure valid.");
}

}  // namespace tavrel
