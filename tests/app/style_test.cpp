/*
 * Checks the application's style sheet in two ways: as text against the full list of expected
 * rules, and through Qt by reading pixels from a rendered window. For the first, parse turns the
 * sheet into Rule values that are compared in order, so a moved rule or declaration fails like a
 * changed one. The second sets the sheet on the shared qApp and has to put the former one back for
 * the tests that follow.
 */
#include "app/app_style.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Rule {
    std::string selector;
    std::vector<std::string> declarations;
    bool operator==(const Rule&) const = default;
};

// Text made of blanks alone gives an empty string. For "  a: b\n" the first kept index is 2 and
// the last is 5, so the length is 5 - 2 + 1 = 4.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \n\t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \n\t") - first + 1);
}

// Splits the sheet into its rules; blanks between the pieces do not count,
// but every declaration must end in a semicolon.
std::vector<Rule> parse(const std::string& sheet)
{
    std::vector<Rule> rules;
    std::size_t at = 0;
    while (trimmed(sheet.substr(at)).size() > 0) {
        const auto open = sheet.find('{', at);
        const auto close = sheet.find('}', open);
        // Has to leave the loop: with no closing brace, close + 1 would wrap round to 0 and the
        // sheet would be parsed from the start for ever.
        if (open == std::string::npos || close == std::string::npos) {
            ADD_FAILURE() << "unbalanced rule after offset " << at;
            break;
        }
        Rule rule{trimmed(sheet.substr(at, open - at)), {}};
        const std::string body = sheet.substr(open + 1, close - open - 1);
        std::size_t from = 0;
        // For "a: b; c: d;" from goes 0, 5, 11 and two declarations are stored. Whatever stands
        // after the last semicolon is left for the check below.
        for (auto semicolon = body.find(';'); semicolon != std::string::npos;
             semicolon = body.find(';', from)) {
            rule.declarations.push_back(trimmed(body.substr(from, semicolon - from)));
            from = semicolon + 1;
        }
        EXPECT_EQ(trimmed(body.substr(from)), "") << "declaration without a semicolon";
        rules.push_back(std::move(rule));
        at = close + 1;
    }
    return rules;
}

TEST(ApplicationStyle, FourteenRulesInOrderWithThePaletteColours)
{
    const std::vector<Rule> expected{
        {"QMainWindow", {"background-color: #020206"}},
        {"QWidget", {"color: #EAE6FF", "font-family: 'Segoe UI', sans-serif", "font-size: 13px"}},
        {"QListWidget, QTreeWidget, QTextEdit, QTableWidget",
         {"background-color: #060610", "border: 1px solid #11112B", "border-radius: 6px",
          "padding: 5px", "color: #EAE6FF"}},
        {"QListWidget::item",
         {"background-color: #0B0B1D", "border: 1px solid #11112B", "border-radius: 4px",
          "padding: 8px", "margin-bottom: 4px"}},
        {"QListWidget::item:selected",
         {"background-color: #2B1E80", "border: 1px solid #9A88F8", "color: #BEB0FF"}},
        {"QTreeWidget::item", {"padding: 5px", "border-bottom: 1px solid #11112B"}},
        {"QHeaderView::section",
         {"background-color: #11112B", "color: #BEB0FF", "padding: 6px", "font-weight: bold",
          "border: none"}},
        {"QTableWidget", {"gridline-color: #11112B"}},
        {"QTabWidget::pane",
         {"border: 1px solid #11112B", "background: #060610", "border-radius: 6px"}},
        {"QTabBar::tab",
         {"background: #0B0B1D", "border: 1px solid #11112B", "padding: 8px 16px",
          "border-top-left-radius: 4px", "border-top-right-radius: 4px", "color: #9E96D0"}},
        {"QTabBar::tab:selected", {"background: #060610", "color: #BEB0FF", "font-weight: bold"}},
        {"QPushButton",
         {"background-color: #1A1050", "border: 1px solid #4F3EC0", "border-radius: 6px",
          "padding: 8px 16px", "font-weight: bold"}},
        {"QPushButton:hover", {"background-color: #2B1E80", "border: 1px solid #9A88F8"}},
        {"QSplitter::handle", {"background-color: #11112B"}},
    };
    const std::vector<Rule> actual = parse(tavrel::APPLICATION_STYLE);
    // Stops the test on a mismatch, because the loop indexes both vectors by the expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].selector, expected[i].selector) << "rule " << i + 1;
        EXPECT_EQ(actual[i].declarations, expected[i].declarations) << "rule " << i + 1;
    }
}

// Qt takes the sheet as written: the fills reach the widgets they name.
TEST(ApplicationStyle, QtAppliesIt)
{
    const QString previous = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromStdString(tavrel::APPLICATION_STYLE));
    QMainWindow window;
    window.resize(200, 100);
    auto* central = new QWidget;
    auto* button = new QPushButton("Go", central);
    // Leaves the window's top left corner uncovered, so that its own background can be read at (1,
    // 1).
    button->setGeometry(70, 30, 120, 60);
    window.setCentralWidget(central);
    window.ensurePolished();
    const QImage shot = window.grab().toImage();
    const QImage face = button->grab().toImage();
    // Both images are taken by now, so the old sheet can return before the checks.
    qApp->setStyleSheet(previous);

    EXPECT_EQ(shot.pixelColor(1, 1), QColor("#020206"));
    // Inside the rounded border, away from the text.
    EXPECT_EQ(face.pixelColor(10, face.height() / 2), QColor("#1A1050"));
    // The middle of the top edge lies on the border line, clear of the rounded corners.
    EXPECT_EQ(face.pixelColor(face.width() / 2, 0), QColor("#4F3EC0"));
}

}  // namespace
