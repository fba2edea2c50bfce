#include "app/app_style.h"

#include "core/palette.h"

#include <initializer_list>
#include <string_view>

namespace tavrel {
namespace {

// One rule: the selector, then each declaration followed by a semicolon.
void append_rule(std::string& out, std::string_view selector,
                 std::initializer_list<std::string> declarations)
{
    out += selector;
    out += " {";
    for (const std::string& declaration : declarations) {
        out += ' ';
        out += declaration;
        out += ';';
    }
    out += " }\n";
}

std::string colour(std::string_view value) { return std::string(value); }

std::string build_application_style()
{
    const std::string bg = colour(C.bg), bg2 = colour(C.bg2), bg3 = colour(C.bg3),
                      bg4 = colour(C.bg4), p1 = colour(C.p1), p2 = colour(C.p2),
                      p4 = colour(C.p4), p5 = colour(C.p5), p6 = colour(C.p6),
                      txt = colour(C.txt), txt2 = colour(C.txt2);
    std::string style;
    append_rule(style, "QMainWindow", {"background-color: " + bg});
    append_rule(style, "QWidget",
                {"color: " + txt, "font-family: 'Segoe UI', sans-serif", "font-size: 13px"});
    append_rule(style, "QListWidget, QTreeWidget, QTextEdit, QTableWidget",
                {"background-color: " + bg2, "border: 1px solid " + bg4, "border-radius: 6px",
                 "padding: 5px", "color: " + txt});
    append_rule(style, "QListWidget::item",
                {"background-color: " + bg3, "border: 1px solid " + bg4, "border-radius: 4px",
                 "padding: 8px", "margin-bottom: 4px"});
    append_rule(style, "QListWidget::item:selected",
                {"background-color: " + p5, "border: 1px solid " + p2, "color: " + p1});
    append_rule(style, "QTreeWidget::item", {"padding: 5px", "border-bottom: 1px solid " + bg4});
    append_rule(style, "QHeaderView::section",
                {"background-color: " + bg4, "color: " + p1, "padding: 6px", "font-weight: bold",
                 "border: none"});
    append_rule(style, "QTableWidget", {"gridline-color: " + bg4});
    // The tab pane and the tabs use the shorthand "background" so that the
    // current tab and the pane below it share one fill.
    append_rule(style, "QTabWidget::pane",
                {"border: 1px solid " + bg4, "background: " + bg2, "border-radius: 6px"});
    append_rule(style, "QTabBar::tab",
                {"background: " + bg3, "border: 1px solid " + bg4, "padding: 8px 16px",
                 "border-top-left-radius: 4px", "border-top-right-radius: 4px",
                 "color: " + txt2});
    append_rule(style, "QTabBar::tab:selected",
                {"background: " + bg2, "color: " + p1, "font-weight: bold"});
    append_rule(style, "QPushButton",
                {"background-color: " + p6, "border: 1px solid " + p4, "border-radius: 6px",
                 "padding: 8px 16px", "font-weight: bold"});
    append_rule(style, "QPushButton:hover",
                {"background-color: " + p5, "border: 1px solid " + p2});
    append_rule(style, "QSplitter::handle", {"background-color: " + bg4});
    return style;
}

}  // namespace

const std::string APPLICATION_STYLE = build_application_style();

}  // namespace tavrel
