/*
 * Opens a PDF through the function table of the PDF module and forwards each question to the
 * document object that open_pdf returns. Calls that read pages or the information dictionary go
 * through require_unlocked first, while locked, encrypted and reports also answer for a locked
 * document. Code that holds a FileContext gets its reader from shared_pdf instead of constructing
 * one.
 */
#include "formats/pdf/pdf_reader.h"

#include "core/content_file.h"
#include "readers/library_module.h"
#include "formats/pdf/modules/pdf_module.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace tavrel {

// Loaded by the first PDF.
const PdfModule& pdf_module()
{
    return module_table<PdfModule>(PDF_MODULE_FILE, PDF_MODULE_ENTRY);
}

PdfReader::PdfReader(const std::string& path)
{
    refuse_special_file(path);
    struct stat status {};
    // A failed stat throws nothing here; the path still goes on to open_pdf.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw std::system_error(EISDIR, std::generic_category(), path);
    document_ = pdf_module().open_pdf(path);
}

// Defaulted here because the header only forward-declares PdfDocument, and unique_ptr needs the
// complete type to delete it.
PdfReader::~PdfReader() = default;
PdfReader::PdfReader(PdfReader&&) noexcept = default;
PdfReader& PdfReader::operator=(PdfReader&&) noexcept = default;

bool PdfReader::locked() const { return document_->locked(); }

bool PdfReader::encrypted() const { return document_->encrypted(); }

void PdfReader::require_unlocked() const
{
    // A locked document has no catalog; asking it for pages is unsafe.
    if (locked())
        throw std::runtime_error("The document is password-protected; its content cannot be read");
}

int PdfReader::page_count() const
{
    require_unlocked();
    return document_->page_count();
}

std::vector<PdfInfoEntry> PdfReader::info() const
{
    require_unlocked();
    return document_->info();
}

std::string PdfReader::page_text(int index) const
{
    require_unlocked();
    return document_->page_text(index);
}

void PdfReader::read_all_text(const std::function<void(int done, int total)>& page_done) const
{
    require_unlocked();
    document_->read_all_text(page_done);
}

const std::vector<std::string>& PdfReader::reports() const { return document_->reports(); }

const PdfReader& shared_pdf(FileContext& file)
{
    return file.shared<PdfReader>([&] { return PdfReader(file.path()); });
}

}  // namespace tavrel
