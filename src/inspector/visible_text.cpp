#include "inspector/visible_text.h"

namespace tavrel {

bool is_hidden_control(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           (c >= 0x200B && c <= 0x200F) || c == 0x061C;
}

QString visible_controls(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    // All of them lie in the basic plane, so single UTF-16 units suffice.
    for (const QChar unit : text) {
        if (is_hidden_control(unit.unicode()))
            shown += QString::fromUtf8("\u27E8U+%1\u27E9")
                         .arg(QString::number(unit.unicode(), 16).toUpper().rightJustified(4, '0'));
        else
            shown += unit;
    }
    return shown;
}

QString json_with_visible_controls(const QString& json)
{
    QString shown;
    shown.reserve(json.size());
    // Such characters stand only inside strings (the rest is JSON's own
    // punctuation), where an escape means the same character.
    for (const QChar unit : json) {
        if (is_hidden_control(unit.unicode()))
            shown += QString("\\u%1").arg(QString::number(unit.unicode(), 16).rightJustified(4, '0'));
        else
            shown += unit;
    }
    return shown;
}

}  // namespace tavrel
