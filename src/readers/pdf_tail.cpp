#include "readers/pdf_structure.h"

#include "core/content_file.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// The tail check reads bytes only, so it lives apart from the qpdf walk.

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

}  // namespace tavrel
