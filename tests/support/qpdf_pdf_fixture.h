#pragma once

// PDF files written by qpdf itself: the layout of a real producer's file to
// edit by hand, and pages whose content is too large to build in memory.

#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qpdf_pdf_fixture {

// `pdf` read and written again by qpdf, with a fixed /ID.
inline std::string rewritten(const std::string& pdf)
{
    QPDF document;
    document.processMemoryFile("fixture", pdf.data(), pdf.size());
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

// The classic cross-reference table of `pdf` made to fit its objects again
// after an edit moved them: every in-use entry gets the offset of its
// "N 0 obj" line, startxref the offset of "xref".
inline std::string with_offsets_fixed(std::string pdf)
{
    const std::size_t xref = pdf.rfind("\nxref\n") + 1;
    const std::size_t rows = pdf.find('\n', xref + 5) + 1;
    int count = 0;
    std::sscanf(pdf.c_str() + xref + 5, "0 %d", &count);
    for (int n = 1; n < count; ++n) {
        const std::size_t row = rows + 20 * static_cast<std::size_t>(n);
        if (pdf.compare(row + 17, 1, "n") != 0)
            continue;
        const std::size_t at = pdf.find("\n" + std::to_string(n) + " 0 obj") + 1;
        char offset[11];
        std::snprintf(offset, sizeof offset, "%010zu", at);
        pdf.replace(row, 10, offset);
    }
    const std::size_t start = pdf.rfind("startxref\n") + 10;
    pdf.replace(start, pdf.find('\n', start) - start, std::to_string(xref));
    return pdf;
}

// Spaces, a chunk at a time, as much as each stream was given.
class Blanks : public QPDFObjectHandle::StreamDataProvider {
public:
    void set_size(QPDFObjGen stream, std::size_t size) { sizes_[stream] = size; }
    void provideStreamData(QPDFObjGen const& stream, Pipeline* out) override
    {
        const std::string chunk(std::size_t{1} << 20, ' ');
        for (std::size_t left = sizes_.at(stream); left > 0;) {
            const std::size_t piece = std::min(left, chunk.size());
            out->write(chunk.data(), piece);
            left -= piece;
        }
        out->finish();
    }

private:
    std::map<QPDFObjGen, std::size_t> sizes_;
};

// One page whose content is the streams of `sizes` bytes of spaces each,
// Flate-compressed by qpdf, written to `path`.
inline void write_blank_page(const std::string& path, const std::vector<std::size_t>& sizes)
{
    QPDF document;
    document.emptyPDF();
    auto blanks = std::make_shared<Blanks>();
    QPDFObjectHandle contents = QPDFObjectHandle::newArray();
    for (const std::size_t size : sizes) {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&document);
        blanks->set_size(stream.getObjGen(), size);
        stream.replaceStreamData(blanks, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        contents.appendItem(stream);
    }
    QPDFObjectHandle page =
        document.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] >>"));
    page.replaceKey("/Contents", contents);
    QPDFPageDocumentHelper(document).addPage(page, false);
    QPDFWriter writer(document, path.c_str());
    writer.setStaticID(true);
    writer.write();
}

}  // namespace qpdf_pdf_fixture
