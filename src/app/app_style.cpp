/*
 * Gives the whole Qt application one colour theme, drawn from the palette constants in C. Two
 * builders turn those colours into style sheet text, rule by rule through append_rule(), and the
 * results are kept as two constants filled during static initialization. apply_application_theme()
 * then sets the Fusion style, a QPalette with the same colours, and the two sheets joined into
 * one. The palette serves what no style sheet rule covers, so a colour changed in one place
 * usually has its counterpart in the other.
 */
#include "app/app_style.h"

#include "core/palette.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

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
    // Callers pass declarations without the semicolon: "QDialog" with "color: red" becomes
    // "QDialog { color: red; }" and a newline. Nothing is escaped or checked, so a stray brace or
    // semicolon would spoil the rules after it.
    for (const std::string& declaration : declarations) {
        out += ' ';
        out += declaration;
        out += ';';
    }
    out += " }\n";
}

// The builders join colours to literals with +, which works for std::string but not between a
// literal and a std::string_view before C++26.
std::string colour(std::string_view value) { return std::string(value); }

std::string build_application_style()
{
    const std::string bg = colour(C.bg), bg2 = colour(C.bg2), bg3 = colour(C.bg3),
                      bg4 = colour(C.bg4), p1 = colour(C.p1), p2 = colour(C.p2),
                      p4 = colour(C.p4), p5 = colour(C.p5), p6 = colour(C.p6),
                      txt = colour(C.txt), txt2 = colour(C.txt2);
    std::string style;
    append_rule(style, "QMainWindow", {"background-color: " + bg});
    // A type selector also matches subclasses, so this sets text colour and font for every widget
    // that no other rule overrides. It sets no background, which is left to the palette and the
    // rules for single widgets.
    append_rule(style, "QWidget",
                {"color: " + txt, "font-family: 'Segoe UI', sans-serif", "font-size: 13px"});
    append_rule(style, "QListWidget, QTreeWidget, QTextEdit, QTableWidget",
                {"background-color: " + bg2, "border: 1px solid " + bg4, "border-radius: 6px",
                 "padding: 5px", "color: " + txt});
    append_rule(style, "QListWidget::item",
                {"background-color: " + bg3, "border: 1px solid " + bg4, "border-radius: 4px",
                 "padding: 8px", "margin-bottom: 4px"});
    // Padding, radius and margin still come from the item rule above. The border stays 1px wide,
    // so selecting an item does not shift its content.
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
    // Border, padding and corners carry over from the plain tab; only fill, text colour and weight
    // change.
    append_rule(style, "QTabBar::tab:selected",
                {"background: " + bg2, "color: " + p1, "font-weight: bold"});
    // No text colour is given, so buttons take the one from the QWidget rule.
    append_rule(style, "QPushButton",
                {"background-color: " + p6, "border: 1px solid " + p4, "border-radius: 6px",
                 "padding: 8px 16px", "font-weight: bold"});
    append_rule(style, "QPushButton:hover",
                {"background-color: " + p5, "border: 1px solid " + p2});
    append_rule(style, "QSplitter::handle", {"background-color: " + bg4});
    return style;
}

// These rules come after the application style in the joined sheet. Where two selectors are
// equally specific the later one wins, so a property repeated here would override the one there.
std::string build_theme_completion_style()
{
    const std::string bg = colour(C.bg), bg2 = colour(C.bg2), bg3 = colour(C.bg3),
                      bg4 = colour(C.bg4), p1 = colour(C.p1), p3 = colour(C.p3),
                      p4 = colour(C.p4), p5 = colour(C.p5), txt = colour(C.txt),
                      txt2 = colour(C.txt2);
    std::string style;
    // Once a style sheet customizes one part of a scroll bar, Qt expects the other parts to be
    // styled as well. That is why handle, lines and pages each get a rule below.
    append_rule(style, "QScrollBar:vertical",
                {"background: " + bg2, "width: 12px", "margin: 0px", "border: none"});
    append_rule(style, "QScrollBar:horizontal",
                {"background: " + bg2, "height: 12px", "margin: 0px", "border: none"});
    append_rule(style, "QScrollBar::handle",
                {"background: " + p5, "border: 1px solid " + p4, "border-radius: 5px"});
    // The handle shrinks as the content grows; the minimum keeps it large enough to grab.
    append_rule(style, "QScrollBar::handle:vertical", {"min-height: 24px"});
    append_rule(style, "QScrollBar::handle:horizontal", {"min-width: 24px"});
    append_rule(style, "QScrollBar::handle:hover", {"background: " + p4});
    // Zero size removes the arrow buttons at the ends; with no margin on the bar, the handle can
    // use its full length.
    append_rule(style, "QScrollBar::add-line, QScrollBar::sub-line",
                {"background: none", "border: none", "width: 0px", "height: 0px"});
    // The pages are the track on both sides of the handle; without a fill they show the bar's own
    // background.
    append_rule(style, "QScrollBar::add-page, QScrollBar::sub-page", {"background: none"});
    append_rule(style, "QAbstractScrollArea::corner", {"background: " + bg2, "border: none"});
    append_rule(style, "QTableCornerButton::section",
                {"background-color: " + bg4, "border: none"});
    // The part of a header beyond its last section.
    append_rule(style, "QHeaderView", {"background-color: " + bg4, "border: none"});
    // Only horizontal splitters, whose handle is an upright strip, get a set width; a vertical one
    // keeps the style's own size.
    append_rule(style, "QSplitter::handle:horizontal", {"width: 8px"});
    append_rule(style, "QSplitter::handle:hover", {"background-color: " + p5});
    append_rule(style, "QMenuBar", {"background-color: " + bg2, "color: " + txt});
    append_rule(style, "QMenuBar::item:selected", {"background-color: " + p5});
    append_rule(style, "QMenu",
                {"background-color: " + bg3, "color: " + txt, "border: 1px solid " + bg4});
    append_rule(style, "QMenu::item:selected", {"background-color: " + p5, "color: " + p1});
    append_rule(style, "QMenu::item:disabled", {"color: " + txt2});
    append_rule(style, "QStatusBar", {"background-color: " + bg2, "color: " + txt2});
    // The descendant selector is more specific than the plain QWidget rule, so the dimmer text
    // wins whatever the order.
    append_rule(style, "QStatusBar QLabel", {"color: " + txt2});
    append_rule(style, "QToolTip",
                {"background-color: " + bg3, "color: " + txt, "border: 1px solid " + p4});
    append_rule(style, "QSlider::groove:horizontal",
                {"background: " + bg4, "height: 6px", "border-radius: 3px"});
    append_rule(style, "QSlider::sub-page:horizontal",
                {"background: " + p3, "border-radius: 3px"});
    // The negative margin lets the handle stand out 5px above and below the 6px groove, 16px in
    // all. The radius of 7px is half the 14px width, which rounds it off; change these numbers
    // together.
    append_rule(style, "QSlider::handle:horizontal",
                {"background: " + p1, "width: 14px", "margin: -5px 0", "border-radius: 7px"});
    // Dialog fields: the file dialog's path box, its folder list and views.
    append_rule(style, "QLineEdit, QComboBox, QSpinBox",
                {"background-color: " + bg2, "color: " + txt, "border: 1px solid " + p4,
                 "border-radius: 4px", "padding: 3px", "selection-background-color: " + p5});
    append_rule(style, "QComboBox QAbstractItemView",
                {"background-color: " + bg3, "color: " + txt,
                 "selection-background-color: " + p5});
    append_rule(style, "QDialog", {"background-color: " + bg});
    // QListWidget and QTreeWidget derive from these views, so inside a dialog this rule reaches
    // them too and outranks their single-type rules.
    append_rule(style, "QDialog QListView, QDialog QTreeView",
                {"background-color: " + bg2, "color: " + txt, "border: 1px solid " + bg4,
                 "selection-background-color: " + p5, "selection-color: " + p1});
    append_rule(style, "QToolButton",
                {"background-color: " + bg3, "border: 1px solid " + bg4, "border-radius: 4px",
                 "padding: 3px"});
    append_rule(style, "QToolButton:hover", {"background-color: " + p5});
    // Without a fill of their own, these show whatever surface they lie on.
    append_rule(style, "QCheckBox, QRadioButton, QLabel", {"background: transparent"});
    return style;
}

}  // namespace

// Both strings are built before main(), so the colours in C must have their values by then. Static
// initializers in other source files cannot rely on these strings being ready.
const std::string APPLICATION_STYLE = build_application_style();
const std::string THEME_COMPLETION_STYLE = build_theme_completion_style();

void apply_application_theme(QApplication& app)
{
    // The length is passed because a string_view need not end in a null. Text that QColor cannot
    // parse gives an invalid colour, not an error.
    const auto qc = [](std::string_view text) {
        return QColor(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    };
    // create() returns null if the style is not available; the current style then stays, and
    // palette and sheet are applied all the same. The application takes ownership of the style.
    if (QStyle* fusion = QStyleFactory::create("Fusion"))
        app.setStyle(fusion);
    QPalette palette;
    // Active and Inactive get the same colours, so a window that loses the focus does not change
    // its look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, qc(C.bg));
        palette.setColor(group, QPalette::WindowText, qc(C.txt));
        palette.setColor(group, QPalette::Base, qc(C.bg2));
        palette.setColor(group, QPalette::AlternateBase, qc(C.bg3));
        palette.setColor(group, QPalette::Text, qc(C.txt));
        palette.setColor(group, QPalette::PlaceholderText, qc(C.txt2));
        palette.setColor(group, QPalette::Button, qc(C.p6));
        palette.setColor(group, QPalette::ButtonText, qc(C.txt));
        // The same pair as the selected list items in the style sheet: p5 behind p1.
        palette.setColor(group, QPalette::Highlight, qc(C.p5));
        palette.setColor(group, QPalette::HighlightedText, qc(C.p1));
        palette.setColor(group, QPalette::ToolTipBase, qc(C.bg3));
        palette.setColor(group, QPalette::ToolTipText, qc(C.txt));
        palette.setColor(group, QPalette::Link, qc(C.p2));
        palette.setColor(group, QPalette::BrightText, qc(C.p1));
        // From here to Shadow are the roles that styles use for the edges and bevels of frames.
        palette.setColor(group, QPalette::Light, qc(C.p4));
        palette.setColor(group, QPalette::Midlight, qc(C.p5));
        palette.setColor(group, QPalette::Mid, qc(C.bg4));
        palette.setColor(group, QPalette::Dark, qc(C.bg));
        palette.setColor(group, QPalette::Shadow, qc(C.bg));
    }
    // Disabled entries stay readable, only dimmer.
    palette.setColor(QPalette::Disabled, QPalette::Window, qc(C.bg));
    palette.setColor(QPalette::Disabled, QPalette::Base, qc(C.bg2));
    palette.setColor(QPalette::Disabled, QPalette::Button, qc(C.bg3));
    // All three text roles are dimmed, since labels, entry fields and buttons each draw with a
    // different one.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, qc(C.txt2));
    app.setPalette(palette);
    // The order of the two parts matters: on equal specificity the completion rules win.
    // setStyleSheet() replaces the application's whole sheet, so both must go in one call.
    app.setStyleSheet(QString::fromStdString(APPLICATION_STYLE + THEME_COMPLETION_STYLE));
}

}  // namespace tavrel
