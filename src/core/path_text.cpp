#include "core/path_text.h"

#include <QString>

namespace tavrel {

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
    const std::string_view suffix = name.substr(dot + 1);
    // Suffixes may be non-ASCII; lower-case them the Unicode way.
    return QString::fromUtf8(suffix.data(), static_cast<qsizetype>(suffix.size()))
        .toLower()
        .toStdString();
}

}  // namespace tavrel
