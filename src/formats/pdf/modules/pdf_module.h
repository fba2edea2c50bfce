#pragma once

#include "formats/pdf/pdf_reader.h"
#include "formats/pdf/pdf_structure.h"

// What the PDF module, libtavrel-pdf.so, offers the readers library: the
// Poppler and qpdf adapters, which bring some forty shared objects that only
// a PDF needs.

namespace tavrel {

// One document opened by Poppler; PdfReader forwards to it and keeps a
// locked document from being asked for its content.
class PdfDocument {
public:
    virtual ~PdfDocument() = default;
    virtual bool locked() const = 0;
    virtual bool encrypted() const = 0;
    virtual int page_count() const = 0;
    virtual std::vector<PdfInfoEntry> info() const = 0;
    virtual std::string page_text(int index) const = 0;
    virtual void read_all_text(const std::function<void(int done, int total)>& page_done) const = 0;
    virtual const std::vector<std::string>& reports() const = 0;
};

struct PdfModule {
    // Throws with Poppler's last report when the file is no PDF it can open.
    std::unique_ptr<PdfDocument> (*open_pdf)(const std::string& path);
    // The qpdf walk of examine_pdf_structure, for a file already known to
    // be a regular, complete one.
    PdfStructureFindings (*examine_pdf_objects)(const std::string& path,
                                                const std::function<void(std::size_t done, std::size_t total)>& object_done);
};

inline constexpr const char* PDF_MODULE_FILE = "libtavrel-pdf.so";
inline constexpr const char* PDF_MODULE_ENTRY = "tavrel_pdf_module";

// The module, loaded on first use; throws with the loader's message when it
// cannot be.
const PdfModule& pdf_module();

}  // namespace tavrel

extern "C" const tavrel::PdfModule* tavrel_pdf_module();
