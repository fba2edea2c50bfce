// The TOML reader: the nesting pre-scan, the parse and the recovery of the
// top-level keys' order from their source positions.

#include "fuzz_support.h"

#include "core/utf8.h"
#include "formats/toml/toml_document.h"

#include <set>

using namespace tavrel;
using namespace tavrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader sees text that the strict decoder let through; the
    // lenient decoder makes valid text of any input.
    const std::string text = decode_utf8(as_bytes(data, size), Utf8Mode::lenient);
    std::vector<std::string> keys;
    if (refused([&] { keys = toml_top_level_keys(text); }))
        return 0;
    require(std::set<std::string>(keys.begin(), keys.end()).size() == keys.size(), "a top-level key listed twice");
    return 0;
}
