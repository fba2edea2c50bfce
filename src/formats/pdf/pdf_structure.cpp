#include "formats/pdf/pdf_structure.h"

#include "core/content_file.h"
#include "formats/pdf/modules/pdf_module.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tavrel {
namespace {

// Readers look for the end of a PDF in its last kilobyte.
constexpr std::size_t TAIL_SIZE = 1024;

}  // namespace

// A file cut short has lost whatever stood after the cut.
void refuse_cut_short_pdf(const std::string& path)
{
    refuse_special_file(path);
    ContentFile file(path);
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), path);
    const auto size = static_cast<std::size_t>(status.st_size);
    const std::size_t start = size > TAIL_SIZE ? size - TAIL_SIZE : 0;
    if (::lseek(file.descriptor(), static_cast<off_t>(start), SEEK_SET) < 0)
        throw std::system_error(errno, std::generic_category(), path);
    std::string tail(size - start, '\0');
    tail.resize(file.read_full(tail.data(), tail.size()));
    const auto end = tail.rfind("%%EOF");
    const auto startxref = tail.rfind("startxref", end);
    if (end == std::string::npos || startxref == std::string::npos)
        throw std::runtime_error("The file is cut short: it does not end with startxref and %%EOF");
}

// What a glance can refuse is refused before qpdf, in the PDF module, is
// loaded and reads the whole file.
PdfStructureFindings examine_pdf_structure(const std::string& path,
                                           const std::function<void(std::size_t, std::size_t)>& object_done)
{
    refuse_special_file(path);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw std::system_error(EISDIR, std::generic_category(), path);
    refuse_cut_short_pdf(path);
    return pdf_module().examine_pdf_objects(path, object_done);
}

}  // namespace tavrel
