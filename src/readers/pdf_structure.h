#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavrel {

// What reading a whole PDF with qpdf found, short of lost content.
struct PdfStructureFindings {
    // Damage that qpdf mended without losing anything (a cross-reference
    // table rebuilt by scanning, a stream length recovered), in the order
    // found, each as "where: what" in qpdf's words.
    std::vector<std::string> repairs;
};

// Largest decoded content of one page (its content streams together) whose
// syntax is parsed: qpdf holds all of it, several times over, while it parses.
inline constexpr std::size_t MAX_PAGE_CONTENT_BYTES = std::size_t{256} << 20;

// Throws when the file is cut short: a complete PDF ends with "startxref",
// the offset of its cross-reference section and "%%EOF" in its last kilobyte.
void refuse_cut_short_pdf(const std::string& path);

// Reads every object of the file and decodes every stream, the way qpdf's
// own check does, then parses every page's content. Throws with qpdf's
// message, naming the object, when content is lost: the file is cut short (no
// "startxref" and "%%EOF" at its end), an object cannot be found or parsed, a
// stream does not decode, a page's content cannot be parsed; also when a
// page's decoded content is larger than MAX_PAGE_CONTENT_BYTES. Memory stays
// within a small multiple of the file's object count and that limit: stream
// data is decoded piece by piece into nothing, only a page's content is held.
// `object_done(done, total)` follows the walk. qpdf prints nothing. qpdf
// lives in the PDF module (libtavrel-pdf.so), loaded by the first file that
// gets this far; when it cannot be loaded this throws with the loader's
// message.
PdfStructureFindings examine_pdf_structure(
    const std::string& path, const std::function<void(std::size_t done, std::size_t total)>& object_done = {});

}  // namespace tavrel
