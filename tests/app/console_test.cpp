// The window writes nothing on the console of its own, fonts included.

#include "app/main_window.h"
#include "support/console_capture.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

TEST(WindowConsole, FontWarningsStayOffTheConsole)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        GTEST_SKIP() << "the user's own logging rules are in force";
    const std::string out = console_output_of([] {
        tavrel::MainWindow window;
        // What Qt's font database says of each font without the tables a
        // script needs, once per font on a desktop with many.
        const QLoggingCategory fonts("qt.qpa.fonts");
        qCWarning(fonts) << "OpenType support missing for \"DejaVu Sans\", script 11";
        const QLoggingCategory text_fonts("qt.text.font.db");
        qCWarning(text_fonts) << "Font database warning";
    });
    EXPECT_EQ(out, "");
    // Other categories still speak: only the fonts are quiet.
    const std::string other = console_output_of([] {
        const QLoggingCategory mine("tavrel.test");
        qCWarning(mine) << "still heard";
    });
    EXPECT_NE(other.find("still heard"), std::string::npos);
}

}  // namespace
