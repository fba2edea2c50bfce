// Every mark the window shows (the verdicts' emoji, the list's and the tabs'
// icons, the player's buttons) has a glyph in a font that the package brings
// along, so that a fresh install shows no empty boxes.

#include "app/file_icons.h"
#include "app/main_window.h"
#include "formats/format_table.h"
#include "inspector/custom_tab_widget.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRawFont>
#include <gtest/gtest.h>

#include <set>

namespace {

// The font files of the packages the .deb depends on for its marks.
std::vector<QRawFont> package_fonts()
{
    std::vector<QRawFont> fonts;
    for (const QString& package : QString(TAVREL_FONT_PACKAGES).split(' ', Qt::SkipEmptyParts)) {
        QProcess listing;
        listing.start("dpkg", {"-L", package});
        EXPECT_TRUE(listing.waitForFinished(30000));
        EXPECT_EQ(listing.exitCode(), 0) << package.toStdString() << " is not installed";
        for (const QString& file : QString::fromUtf8(listing.readAllStandardOutput()).split('\n'))
            if (file.endsWith(".ttf") || file.endsWith(".otf"))
                if (QRawFont font(file, 16); font.isValid())
                    fonts.push_back(font);
    }
    return fonts;
}

// The symbols among a text's characters: letters, digits and punctuation
// every font has; the variation selector and joiner only steer the glyphs.
void add_marks(const QString& text, std::set<char32_t>& marks)
{
    for (const char32_t c : text.toUcs4())
        if (c >= 0x2000 && c != 0xFE0F && c != 0x200D && c != 0x2014 && c != 0x2026)
            marks.insert(c);
}

TEST(Glyphs, EveryMarkTheWindowShowsIsInAFontThePackageBrings)
{
    std::set<char32_t> marks;
    tavrel::MainWindow window;
    add_marks(window.add_btn->text(), marks);
    for (int i = 0; i < window.tabs->count(); ++i)
        add_marks(window.tabs->tabText(i), marks);
    for (const QPushButton* button : window.tabs->findChildren<QPushButton*>())
        add_marks(button->text(), marks);
    for (const QLabel* label : window.tabs->findChildren<QLabel*>())
        add_marks(label->text(), marks);
    add_marks(QString::fromUtf8("\u25B6 Play \u23F8 Pause"), marks);
    for (const tavrel::FormatRows* family : tavrel::format_table())
        for (const tavrel::FormatRow& row : family->rows)
            for (const std::string_view key : row.keys)
                add_marks(QString::fromUtf8(tavrel::file_icon(key).data()), marks);
    add_marks(QString::fromUtf8(tavrel::file_icon("no-such-key").data()), marks);
    // Every status and mark the integrity tab and the preview's labels show.
    for (const char* text : {"CRITICAL FAILURE \u274C", "CORRUPT / EMPTY FILE \u274C", "BLOCKED \u26A0\uFE0F",
                             "HEALTHY \u2705", "CORRUPT \u274C", "ENCODING ERROR \u26A0\uFE0F", "SYNTAX ERROR \u274C",
                             "ENCRYPTED \U0001F512", "UNSUPPORTED FORMAT \U0001F50D", "ENGINE CRASH \u274C",
                             "UNKNOWN \U0001F914", "Accessible \u2705", "\u26A0\uFE0F SECURITY BLOCK",
                             "\u2699\uFE0F RAW BINARY HEX DUMP", "\u27E8U+202E\u27E9"})
        add_marks(QString::fromUtf8(text), marks);
    ASSERT_GT(marks.size(), 15u);

    const std::vector<QRawFont> fonts = package_fonts();
    ASSERT_FALSE(fonts.empty());
    for (const char32_t mark : marks) {
        const bool drawn = std::any_of(fonts.begin(), fonts.end(),
                                       [mark](const QRawFont& font) { return font.supportsCharacter(mark); });
        EXPECT_TRUE(drawn) << "U+" << std::hex << std::uppercase << static_cast<unsigned>(mark)
                           << " has no glyph in " << TAVREL_FONT_PACKAGES;
    }
}

}  // namespace
