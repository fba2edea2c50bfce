// The check that a PDF is not cut short: "startxref" and "%%EOF" in its last
// kilobyte, read from the file's end.

#include "fuzz_support.h"

#include "formats/pdf/pdf_structure.h"

using namespace tavrel;
using namespace tavrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = as_bytes(data, size);
    const MemoryFile file(bytes);
    const bool cut = refused([&] { refuse_cut_short_pdf(file.path()); });
    const std::string_view tail = bytes.substr(bytes.size() > 1024 ? bytes.size() - 1024 : 0);
    if (!cut)
        require(tail.find("%%EOF") != std::string_view::npos && tail.find("startxref") != std::string_view::npos,
                "a tail without startxref and %%EOF passed");
    return 0;
}
