/*
 * Feeds small reports to CustomTabWidget::update_integrity_report and reads back the rows of
 * integrity_tree: text, colour, font and tooltip. Each call replaces the rows of the one before.
 * The status comes first wherever it stood in the report, and the other entries follow in report
 * order, labelled by the part of the key after the first colon. Status and detail rows are
 * coloured by different rules: the first by words, the second by the mark in the value. An
 * entirely empty report leaves no rows.
 */
#include "core/evidence_level.h"
#include "inspector/custom_tab_widget.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace {

using tavrel::CustomTabWidget;

// Sets the entries in the order written, which matters because the tree's row order is checked
// against it.
tavrel::TagMap report_of(std::initializer_list<std::pair<std::string, std::string>> entries)
{
    tavrel::TagMap tags;
    for (const auto& [key, value] : entries)
        tags.set(key, value);
    return tags;
}

// Column 1's own colour, or "none" when it keeps the tree's text colour.
std::string colour_of(const QTreeWidgetItem* row)
{
    // An item without its own foreground returns a brush of style NoBrush, whose colour would say
    // nothing. Qt writes colour names in lower case, so the name is raised to match the expected
    // strings.
    const QBrush brush = row->foreground(1);
    return brush.style() == Qt::NoBrush ? "none" : brush.color().name(QColor::HexRgb).toUpper().toStdString();
}

TEST(IntegrityView, StatusColourFollowsItsWords)
{
    // HEALTHY gives green, CORRUPT or CRITICAL red, and everything else orange, ENCRYPTED and
    // SYNTAX ERROR included. HEALTHY is looked for first, which is why the text with both HEALTHY
    // and CORRUPT is green.
    const std::pair<const char*, const char*> cases[] = {
        {"HEALTHY ✅", "#50FFB0"},
        {"CORRUPT ❌", "#FF5555"},
        {"CORRUPT / EMPTY FILE ❌", "#FF5555"},
        {"CRITICAL FAILURE ❌", "#FF5555"},
        {"BLOCKED ⚠️", "#FFB86C"},
        {"ENCODING ERROR ⚠️", "#FFB86C"},
        {"ENCRYPTED 🔒", "#FFB86C"},
        {"SYNTAX ERROR ❌", "#FFB86C"},
        {"ENGINE CRASH ❌", "#FFB86C"},
        {"UNSUPPORTED FORMAT 🔍", "#FFB86C"},
        {"UNKNOWN 🤔", "#FFB86C"},
        {"healthy", "#FFB86C"},          // letter case counts
        {"NOT HEALTHY, CORRUPT", "#50FFB0"},  // the first rule that matches wins
        {"SEMICRITICAL", "#FF5555"},     // anywhere in the text
    };
    CustomTabWidget tabs;
    for (const auto& [status, colour] : cases) {
        tabs.update_integrity_report(report_of({{"Scan:Status", status}}));
        // Stops before a null row is read. As one widget serves all cases, the count of 1 also
        // shows that the previous status was removed.
        ASSERT_EQ(tabs.integrity_tree->topLevelItemCount(), 1) << status;
        const QTreeWidgetItem* row = tabs.integrity_tree->topLevelItem(0);
        EXPECT_EQ(row->text(0), "GLOBAL FILE INTEGRITY STATUS");
        EXPECT_EQ(row->text(1), QString::fromUtf8(status));
        EXPECT_EQ(colour_of(row), colour) << status;
    }
}

TEST(IntegrityView, StatusRowFirstThenDetailsInReportOrder)
{
    CustomTabWidget tabs;
    // The status stands third here, and scan:status differs from it in letter case only, so it
    // must stay an ordinary detail. NoColon and A:B:C try a key without a colon and one with two.
    tabs.update_integrity_report(report_of({
        {"System:Readability", "Readable ✅"},
        {"System:File Size Validation", "0 B ❌"},
        {"Scan:Status", "CORRUPT / EMPTY FILE ❌"},
        {"Analysis:Structure Matrix", "Passed ✅ but ❌ later"},
        {"scan:status", "not the status"},
        {"Error:ErrorMessage", "bad header: expected 1:2"},
        {"NoColon", "plain"},
        {"A:B:C", "⚠️ warned"},
    }));
    QStringList rows;
    QStringList colours;
    for (int i = 0; i < tabs.integrity_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = tabs.integrity_tree->topLevelItem(i);
        EXPECT_EQ(row->childCount(), 0);
        rows << row->text(0) + "|" + row->text(1);
        colours << QString::fromStdString(colour_of(row));
    }
    EXPECT_EQ(rows, (QStringList{
                        QString::fromUtf8("GLOBAL FILE INTEGRITY STATUS|CORRUPT / EMPTY FILE ❌"),
                        QString::fromUtf8("Readability|Readable ✅"),
                        QString::fromUtf8("File Size Validation|0 B ❌"),
                        QString::fromUtf8("Structure Matrix|Passed ✅ but ❌ later"),
                        "status|not the status",
                        "ErrorMessage|bad header: expected 1:2",
                        "NoColon|plain",
                        QString::fromUtf8("B:C|⚠️ warned"),
                    }));
    // A detail with ❌ is red even if ✅ comes earlier in the value, ✅ alone gives #A0FFA0, and ⚠️
    // or no mark leaves the tree's own colour.
    EXPECT_EQ(colours, (QStringList{"#FF5555", "#A0FFA0", "#FF5555", "#FF5555", "none", "none",
                                    "none", "none"}));

    const QTreeWidgetItem* status = tabs.integrity_tree->topLevelItem(0);
    for (const int column : {0, 1}) {
        EXPECT_EQ(status->font(column).family(), "Segoe UI");
        EXPECT_EQ(status->font(column).pointSize(), 11);
        EXPECT_TRUE(status->font(column).bold());
    }
    // Only the value column of the status is coloured; its label keeps the tree's colour, though
    // both columns are bold.
    EXPECT_EQ(status->foreground(0).style(), Qt::NoBrush);
    const QTreeWidgetItem* detail = tabs.integrity_tree->topLevelItem(1);
    EXPECT_FALSE(detail->font(0).bold());
    EXPECT_FALSE(detail->font(1).bold());
    EXPECT_EQ(detail->foreground(0).style(), Qt::NoBrush);
}

TEST(IntegrityView, ReportWithoutStatusIsUnknown)
{
    CustomTabWidget tabs;
    tabs.update_integrity_report(report_of({{"Check:One", "fine ✅"}}));
    // The missing status still gets a row of its own, so one entry makes two rows.
    ASSERT_EQ(tabs.integrity_tree->topLevelItemCount(), 2);
    EXPECT_EQ(tabs.integrity_tree->topLevelItem(0)->text(1), QString::fromUtf8("UNKNOWN \U0001F914"));
    EXPECT_EQ(colour_of(tabs.integrity_tree->topLevelItem(0)), "#FFB86C");
    EXPECT_EQ(tabs.integrity_tree->topLevelItem(1)->text(0), "One");
}

// The evidence row explains its level on hovering, over both columns, and
// still shows its whole text there; other rows keep their own tooltip.
TEST(IntegrityView, EvidenceRowExplainsItsLevelInTheTooltip)
{
    struct Case {
        const char* row;
        tavrel::EvidenceLevel level;
    };
    using L = tavrel::EvidenceLevel;
    // The level is recognised from the opening words; the text after the colon is free, and may be
    // missing, as in "Not examined".
    const Case cases[] = {
        {"Checksums verified: CRC-32 of every chunk", L::checksums},
        {"Fully decoded, no checksum: every scan line", L::decoded},
        {"Fully parsed, no checksum", L::parsed},
        {"Structure only: header and size agree", L::structure},
        {"Partly read: the first 1 MB", L::partial},
        {"Not examined", L::none},
    };
    CustomTabWidget tabs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        tabs.update_integrity_report(report_of({{"Scan:Status", "HEALTHY ✅"},
                                                {"Scan:Evidence", c.row},
                                                {"Check:One", "fine ✅"}}));
        ASSERT_EQ(tabs.integrity_tree->topLevelItemCount(), 3);
        const QTreeWidgetItem* evidence = tabs.integrity_tree->topLevelItem(1);
        EXPECT_EQ(evidence->text(0), "Evidence");
        EXPECT_EQ(evidence->text(1), QString::fromUtf8(c.row));
        // The explanation is passed as data and size, so no terminating null is needed. A blank
        // line parts it from the row's text.
        const QString expected = QString::fromUtf8(tavrel::evidence_level_explanation(c.level).data(),
                                                   static_cast<qsizetype>(tavrel::evidence_level_explanation(c.level).size())) +
                                 "\n\n" + QString::fromUtf8(c.row);
        EXPECT_EQ(evidence->toolTip(0), expected);
        EXPECT_EQ(evidence->toolTip(1), expected);
        EXPECT_EQ(colour_of(evidence), "none");
        const QTreeWidgetItem* other = tabs.integrity_tree->topLevelItem(2);
        EXPECT_EQ(other->toolTip(0), "");
        EXPECT_EQ(other->toolTip(1), QString::fromUtf8("fine ✅"));
    }
    // A row that names no known level keeps the plain tooltip.
    tabs.update_integrity_report(report_of({{"Scan:Status", "HEALTHY ✅"}, {"Scan:Evidence", "Guessed"}}));
    EXPECT_EQ(tabs.integrity_tree->topLevelItem(1)->toolTip(0), "");
    EXPECT_EQ(tabs.integrity_tree->topLevelItem(1)->toolTip(1), "Guessed");
}

TEST(IntegrityView, EmptyReportEmptiesTheTree)
{
    CustomTabWidget tabs;
    tabs.update_integrity_report(report_of({{"Scan:Status", "HEALTHY ✅"}, {"A:B", "c"}}));
    ASSERT_EQ(tabs.integrity_tree->topLevelItemCount(), 2);
    // Unlike a report that merely lacks a status, an empty one adds no UNKNOWN row.
    tabs.update_integrity_report({});
    EXPECT_EQ(tabs.integrity_tree->topLevelItemCount(), 0);
}

}  // namespace
