#pragma once

#include <QString>

#include <string_view>

namespace tavrel {

// The engines speak UTF-8; widgets take QString.
inline QString to_qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tavrel
