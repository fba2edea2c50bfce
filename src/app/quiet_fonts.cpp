/*
 * Turns off debug to critical messages of Qt's font logging categories, through a category filter
 * chained behind the one it replaces; when the environment holds logging rules, nothing is
 * installed.
 */
#include "app/quiet_fonts.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <cstring>
#include <mutex>

namespace tavrel {
namespace {

// Process-wide, chained to the filter installed before it.
QLoggingCategory::CategoryFilter previous_filter = nullptr;

bool is_font_category(const char* name)
{
    // Compares the first 12 characters only, so subcategories such as "qt.text.font.db" match too.
    return std::strncmp(name, "qt.qpa.fonts", 12) == 0 || std::strncmp(name, "qt.text.font", 12) == 0;
}

void font_category_filter(QLoggingCategory* category)
{
    // The earlier filter goes first, because it may set the same categories; the font settings
    // below then have the last word.
    if (previous_filter != nullptr)
        previous_filter(category);
    if (is_font_category(category->categoryName()))
        for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(type, false);
}

}  // namespace

void quiet_font_logging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
            return;
        previous_filter = QLoggingCategory::installFilter(font_category_filter);
    });
}

}  // namespace tavrel
