#include "core/path_text.h"

#include "core/lower_case_table.h"  // generated from Qt at build time
#include "core/utf8.h"

#include <algorithm>

namespace tavrel {
namespace {

// Lower-cases UTF-8 as QString::fromUtf8(bytes).toLower().toStdString()
// does, byte for byte, without loading Qt: the command line's front end
// reports file names and should start without Qt's libraries.
std::string lower_case_like_qt(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    // Qt's decoder drops a byte-order mark at the very start of its input.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        at = 3;
    while (at < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++at;
            continue;
        }
        const char32_t c = next_code_point(bytes, at);
        const auto& table = lower_case_table::entries;
        const auto* entry = std::lower_bound(
            std::begin(table), std::end(table), c,
            [](const lower_case_table::Entry& e, char32_t value) { return e.code_point < value; });
        if (entry == std::end(table) || entry->code_point != c) {
            append_utf8(out, c);
            continue;
        }
        for (std::size_t i = 0; i < entry->length; ++i)
            append_utf8(out, entry->lower[i]);
    }
    return out;
}

}  // namespace

std::string_view base_name(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string extension_key(std::string_view path)
{
    const std::string_view name = base_name(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return {};
    if (name.find_first_not_of('.') >= dot)  // only leading dots: a hidden name
        return {};
    // Suffixes may be non-ASCII; lower-case them the Unicode way, by Qt's own
    // mappings, each byte that is not UTF-8 standing as U+FFFD: the key is
    // the text a Qt string of the suffix gives.
    return lower_case_like_qt(name.substr(dot + 1));
}

}  // namespace tavrel
